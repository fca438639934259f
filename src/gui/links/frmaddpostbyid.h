#pragma once
// Adds to the link base a post made elsewhere: its id, and optionally the
// original file name and the uploader's name. The new post is unresolved.
// An id the base knows as one that may have changed (a post made while
// queued) is looked for among the blog's newest posts first.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace ruvia {

class frmAddPostByID : public QDialog {
    Q_OBJECT
  public:
    explicit frmAddPostByID(QWidget* parent = nullptr);
    ~frmAddPostByID() override;

    // The id typed was an old one: its post took its new id in the base.
    bool renumbered() const { return m_renumbered; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void confirm();

    QLineEdit* m_postId;
    QLineEdit* m_fileName;
    QLineEdit* m_userName;
    QPushButton* m_defaultFileName;
    QPushButton* m_defaultUserName;
    bool m_renumbered = false;
};

} // namespace ruvia
