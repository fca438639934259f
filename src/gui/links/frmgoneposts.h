#pragma once
// The posts of the base that are no longer on the blog, for the user to
// delete from the base (with their files) or keep. Nothing goes without a
// click on "Delete from base" and a yes to its question.
#include <QDialog>
#include <QStringList>

class QLabel;
class QListView;

namespace ruvia {

class PostListModel;

class frmGonePosts : public QDialog {
    Q_OBJECT
  public:
    explicit frmGonePosts(const QStringList& postIds, QWidget* parent = nullptr);

    // Posts deleted from the base while the window was open.
    int deletedCount() const { return m_deleted; }

  private:
    void deleteSelected();
    void showCount();

    QLabel* m_caption;
    QListView* m_list;
    PostListModel* m_model;
    int m_deleted = 0;
};

} // namespace ruvia
