/*
 * Builds a small dialog with three fields (post id, file name, uploader) and two buttons that fill
 * the last two with their defaults. On OK it checks the id and asks FollowPostId what became of
 * it. It then either refuses the id, reports that the base already follows the post under a new
 * id, adds the post under its new id and tries to resolve its links, or adds the id as typed.
 * Every field has this dialog as its event filter, so its text is selected when it gets the focus.
 * The window is marked for the toolbar while it exists.
 */
#include "gui/links/frmaddpostbyid.h"

#include "base/linkbase.h"
#include "gui/paint.h"
#include "gui/toolbarproxy.h"
#include "gui/windowhelper.h"
#include "links/addpost.h"
#include "links/blogfollow.h"
#include "platform/prompter.h"
#include "platform/textrules.h"
#include "platform/textutil.h"
#include "platform/waitcursor.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace ruvia {

frmAddPostByID::frmAddPostByID(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAddPostByID"));
    setWindowTitle(MakeWindowTitle(QStringLiteral("Add post by ID")));
    setWindowIcon(QIcon());
    // Each field gets this dialog as its event filter, so eventFilter can select the field's text
    // when it gains the focus.
    auto field = [this](const char* name) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        box->installEventFilter(this);
        return box;
    };
    m_postId = field("txtPostID");
    m_fileName = field("txtOriginalFileName");
    m_userName = field("txtUploadedBy");
    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // With auto-default off, Enter does not go to whichever button last had the focus; only
        // OK, made the default below, takes Enter.
        b->setAutoDefault(false);
        return b;
    };
    m_defaultFileName = button("cmdSetDefaultOriginalFileName", QStringLiteral("Set default file name"));
    m_defaultUserName = button("cmdSetDefaultUserName", QStringLiteral("Set default user name"));
    QPushButton* ok = button("cmdOk", QStringLiteral("OK"));
    ok->setDefault(true);
    QPushButton* cancel = button("cmdCancel", QStringLiteral("Cancel"));

    auto* grid = new QGridLayout(this);
    int row = 0;
    // Rows 0 to 2 take the captions and fields in this order. The default buttons placed in column
    // 2 of rows 1 and 2 therefore sit beside the file name and uploader fields.
    for (auto [caption, box] : {std::pair{"Post ID:", m_postId}, std::pair{"File name:", m_fileName},
                                std::pair{"Uploaded by:", m_userName}}) {
        auto* tag = new QLabel(QString::fromLatin1(caption), this);
        tag->setObjectName(QStringLiteral("lblTag%1").arg(row));
        tag->setBuddy(box);
        grid->addWidget(tag, row, 0);
        grid->addWidget(box, row, 1);
        ++row;
    }
    grid->addWidget(m_defaultFileName, 1, 2);
    grid->addWidget(m_defaultUserName, 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // The button row spans all three columns below the fields.
    grid->addLayout(buttons, 3, 0, 1, 3);
    grid->setColumnMinimumWidth(1, 260);

    connect(m_defaultFileName, &QPushButton::clicked, this,
            [this] { m_fileName->setText(DefaultOriginalFileName()); });
    connect(m_defaultUserName, &QPushButton::clicked, this,
            [this] { m_userName->setText(DefaultUserName()); });
    connect(ok, &QPushButton::clicked, this, &frmAddPostByID::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    adjustSize();
    tsCenterFormEx(this);
    MarkToolBarForm(this);
    // Both optional fields start out filled through the clicked handlers connected above, so OK
    // without edits adds the defaults.
    PressButton(m_defaultFileName);
    PressButton(m_defaultUserName);
}

// Pairs with the MarkToolBarForm call in the constructor.
frmAddPostByID::~frmAddPostByID() { UnMarkToolBarForm(this); }

void frmAddPostByID::confirm()
{
    // The trimmed id is written back, so the field shows exactly the text that was checked.
    const QString id = tsTrimEx(m_postId->text());
    m_postId->setText(id);
    // On an invalid id the dialog stays open with the focus back on the id field.
    if (!IsValidPostId(id)) {
        MsgBox(QStringLiteral("Post ID must be combination of numbers!"), MB_ICONCRITICAL);
        m_postId->setFocus();
        return;
    }
    FollowedId followed;
    {
        // The wait cursor lives only inside this block, so it is gone before any message box
        // appears.
        WaitCursor wait;
        followed = FollowPostId(id, nullptr);
    }
    // Only these three kinds return early; any other kind falls through to adding the id exactly
    // as typed.
    switch (followed.kind) {
    // The base already holds the new id, so nothing is added and the dialog stays open for another
    // id.
    case FollowedId::InBase:
        MsgBox(QStringLiteral("Post %1 was published as post %2, which the base holds already.")
                   .arg(id, followed.newId),
               MB_ICONINFORMATION);
        m_postId->setFocus();
        return;
    case FollowedId::Renumbered:
        // This is set before accept, so a caller that reads renumbered() after exec sees it and
        // can refill its list.
        m_renumbered = true;
        MsgBox(QStringLiteral("Post %1 was published as post %2: the base follows it under its new id.")
                   .arg(id, followed.newId),
               MB_ICONINFORMATION);
        accept();
        return;
    case FollowedId::Published:
        // The post goes in under its new id with the typed names. ResolveLink gets the links that
        // came with the followed post, and a message appears only when it fails and gives a
        // reason.
        AddLink(followed.newId, m_fileName->text(), m_userName->text());
        if (QString refused; !ResolveLink(followed.newId, followed.post.links, &refused) && !refused.isEmpty())
            MsgBox(refused, MB_ICONEXCLAMATION);
        MsgBox(QStringLiteral("Post %1 was published as post %2; it is added under its new id.")
                   .arg(id, followed.newId),
               MB_ICONINFORMATION);
        accept();
        return;
    default:
        break;
    }
    // Not saved here: the links window refills its list and the base is
    // written by the next batch or when the window closes.
    AddLink(id, m_fileName->text(), m_userName->text());
    accept();
}

bool frmAddPostByID::eventFilter(QObject* watched, QEvent* event)
{
    // The highlight waits on a zero-delay timer so it runs after the focus change has finished.
    if (event->type() == QEvent::FocusIn) {
        auto* box = qobject_cast<QWidget*>(watched);
        QTimer::singleShot(0, box, [box] { tsHighlightText(box); });
    }
    return QDialog::eventFilter(watched, event);
}

void frmAddPostByID::paintEvent(QPaintEvent* event)
{
    // The background is drawn first, and the dialog's own painting goes over it.
    tsPaintDesktop2(this);
    QDialog::paintEvent(event);
}

} // namespace ruvia
