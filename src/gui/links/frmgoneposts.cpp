/*
 * Shows the posts the blog no longer knows, each as its id or as "id :: original file name", all
 * preselected. The user can delete a chosen subset from the base or keep them all. Each deletion
 * is confirmed first. The chosen ids go to DeletePostsFromBase, and the count it returns is added
 * to m_deleted. The rows are then dropped from the model and the bold caption is recounted. When
 * no row is left, the dialog accepts on its own; "Keep them" rejects.
 */
#include "gui/links/frmgoneposts.h"

#include "base/linkbase.h"
#include "links/goneposts.h"
#include "links/postlist.h"
#include "platform/prompter.h"
#include "platform/textrules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ruvia {

frmGonePosts::frmGonePosts(const QStringList& postIds, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmGonePosts"));
    setWindowTitle(MakeWindowTitle(QStringLiteral("Posts no longer on the blog")));
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("lblGoneCount"));
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    auto* note = new QLabel(QStringLiteral("Tumblr answers that it does not know these posts: they were deleted "
                                           "on the blog. Delete them from the base, with their thumbnails and "
                                           "pictures, or keep them as they are."),
                            this);
    note->setObjectName(QStringLiteral("lblGoneNote"));
    note->setWordWrap(true);

    m_model = new PostListModel(this);
    QStringList items;
    // For example, id 123 with original file cat.jpg becomes "123 :: cat.jpg", and PostIdOfItem
    // later takes the id back out of that text.
    for (const QString& id : postIds) {
        const QString file = GetOriginalFileName(id);
        items.append(file.isEmpty() ? id : id + QStringLiteral(" :: ") + file);
    }
    m_model->setItems(items);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("lstGonePosts"));
    m_list->setModel(m_model);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setUniformItemSizes(true);
    // Everything starts selected, so a single click on Delete covers every listed post.
    m_list->selectAll();

    auto* remove = new QPushButton(QStringLiteral("Delete from base"), this);
    remove->setObjectName(QStringLiteral("cmdDeleteGone"));
    // Only Keep may be the default button, so Enter never deletes anything.
    remove->setAutoDefault(false);
    auto* keep = new QPushButton(QStringLiteral("Keep them"), this);
    keep->setObjectName(QStringLiteral("cmdKeepGone"));
    keep->setDefault(true);
    connect(remove, &QPushButton::clicked, this, &frmGonePosts::deleteSelected);
    connect(keep, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(remove);
    buttons->addWidget(keep);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_caption);
    layout->addWidget(note);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(520, 380);
    showCount();
}

void frmGonePosts::showCount()
{
    m_caption->setText(GonePostsCaption(m_model->rowCount()));
}

void frmGonePosts::deleteSelected()
{
    QList<int> rows;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        rows.append(index.row());
    if (rows.isEmpty()) {
        MsgBox(QStringLiteral("Select the posts to delete from the base."), MB_ICONINFORMATION);
        return;
    }
    // Sorting ascending puts the ids in list order and lets the loop further down remove rows from
    // the end.
    std::sort(rows.begin(), rows.end());
    QStringList ids;
    for (int row : rows)
        ids.append(PostIdOfItem(m_model->itemText(row)));
    const QString question =
        QStringLiteral("Delete %1 from the base, with their thumbnails and pictures?\r\nThis can't be undone.")
            .arg(ids.size() == 1 ? QStringLiteral("post ") + ids.first()
                                 : QStringLiteral("%1 posts").arg(ids.size()));
    // MB_DEFBUTTON2 makes Cancel the default; any answer but IDOK leaves both the base and the
    // list untouched.
    if (MsgBox(question, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDOK)
        return;
    // Adding rather than assigning keeps the total over several deletions in one session.
    m_deleted += DeletePostsFromBase(ids);
    QStringList left = m_model->items();
    // Removing from the highest row down keeps the lower indexes valid. For rows 1 and 3 of
    // [a,b,c,d], d goes first, then b, which leaves [a,c].
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        left.removeAt(*it);
    m_model->setItems(left);
    showCount();
    // Otherwise the dialog stays open showing the new count.
    if (left.isEmpty())
        accept();
}

} // namespace ruvia
