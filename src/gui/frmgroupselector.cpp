/*
 * Builds the first window, where the user picks a kind of account, readies its credentials,
 * fetches the account's groups and opens one. The kind combo switches between a browser sign-in
 * held in a lazily made V2Account and an e-mail and password pair that GetGroups and Proceed wrap
 * in a V1Account. GetGroups and SignIn run their network work inside the call. Meanwhile
 * m_inProgress makes UpdateControls disable the inputs, and block() pumps events so a Cancel or a
 * close sets m_stopRequested. The group box's entries and m_groupIds stay index for index, and
 * both are saved with the window state on close.
 */
#include "gui/frmgroupselector.h"

#include "base/linkbase.h"
#include "core/group.h"
#include "core/password.h"
#include "gui/frmhistory.h"
#include "gui/frmoverview.h"
#include "gui/links/frmpictureslist.h"
#include "gui/frmproxy.h"
#include "gui/frmsettings.h"
#include "gui/paint.h"
#include "gui/resources.h"
#include "gui/toolbarproxy.h"
#include "gui/windowhelper.h"
#include "platform/prompter.h"
#include "platform/settingsstore.h"
#include "platform/textrules.h"
#include "platform/textutil.h"
#include "service/v1account.h"
#include "service/v2account.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace ruvia {

namespace {
const QString kPlacementKey = QStringLiteral("Window placement");
const QString kBrowserKind = QStringLiteral("Tumblr (sign in with the browser)");
const QString kPasswordKind = QStringLiteral("Tumblr API v1 (e-mail and password)");

// Makes a named button that does not take the default role when it gets focus; Proceed alone is
// later made the default.
QPushButton* button(QWidget* parent, const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}
} // namespace

frmGroupSelector::frmGroupSelector(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmGroupSelector"));
    setWindowTitle(MakeWindowTitle(QStringLiteral("Starting")));
    setWindowIcon(appIcon());

    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("cboAccountKind"));
    m_kind->addItems({kBrowserKind, kPasswordKind});
    m_email = new QLineEdit(this);
    m_email->setObjectName(QStringLiteral("txtEMail"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("txtPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_accountName = new QLineEdit(this);
    m_accountName->setObjectName(QStringLiteral("txtAccountName"));
    m_accountName->setReadOnly(true);
    m_accountName->setPlaceholderText(QStringLiteral("(not signed in)"));
    m_signInAddress = new QLineEdit(this);
    m_signInAddress->setObjectName(QStringLiteral("txtSignInAddress"));
    m_signInAddress->setReadOnly(true);
    m_signInStatus = new QLabel(this);
    m_signInStatus->setObjectName(QStringLiteral("lblSignInStatus"));
    // A V1Account with empty credentials is made only to read its security notice; ShowAccountKind
    // hides the label when that text is empty.
    m_plainNotice = new QLabel(V1Account(QString(), QString()).SecurityNotice(), this);
    m_plainNotice->setObjectName(QStringLiteral("lblPlainLogin"));
    m_plainNotice->setWordWrap(true);
    m_group = new QComboBox(this);
    m_group->setObjectName(QStringLiteral("cboGroup"));
    // Editable so a group name can be typed; NoInsert keeps typed text out of the list, so the
    // entries stay aligned with m_groupIds.
    m_group->setEditable(true);
    m_group->setInsertPolicy(QComboBox::NoInsert);
    m_group->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_group->setMinimumContentsLength(28);
    m_get = button(this, QStringLiteral("cmdGetGroups"), QStringLiteral("Get"));
    m_history = button(this, QStringLiteral("cmdEMailHistory"), QStringLiteral("History"));
    m_signIn = button(this, QStringLiteral("cmdSignIn"), QStringLiteral("Sign in..."));
    m_signOut = button(this, QStringLiteral("cmdSignOut"), QStringLiteral("Sign out"));
    m_proxy = button(this, QStringLiteral("cmdProxy"), QStringLiteral("Proxy..."));
    m_settings = button(this, QStringLiteral("cmdSettings"), QStringLiteral("Settings..."));
    m_proceed = button(this, QStringLiteral("cmdPostsList"), QStringLiteral("Proceed"));
    m_proceed->setDefault(true);
    m_cancel = button(this, QStringLiteral("cmdCancel"), QStringLiteral("Exit"));
    m_uploads = button(this, QStringLiteral("cmdUploadsCheck"), QStringLiteral("Show active uploads (F6)"));
    m_statistics = button(this, QStringLiteral("cmdTotalStatistics"), QStringLiteral("Show total statistics"));

    auto* grid = new QGridLayout(this);
    auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label(QStringLiteral("Account:"), m_kind), 0, 0);
    grid->addWidget(m_kind, 0, 1, 1, 2);
    // The two kinds share the rows: one set of them shows at a time.
    m_emailLabel = label(QStringLiteral("E-Mail:"), m_email);
    grid->addWidget(m_emailLabel, 1, 0);
    grid->addWidget(m_email, 1, 1);
    grid->addWidget(m_history, 1, 2);
    m_accountLabel = label(QStringLiteral("Signed in as:"), m_accountName);
    grid->addWidget(m_accountLabel, 1, 0);
    grid->addWidget(m_accountName, 1, 1);
    grid->addWidget(m_signIn, 1, 2);
    m_passwordLabel = label(QStringLiteral("Password:"), m_password);
    grid->addWidget(m_passwordLabel, 2, 0);
    grid->addWidget(m_password, 2, 1);
    auto* signInRow = new QHBoxLayout;
    signInRow->addWidget(m_signOut);
    signInRow->addStretch(1);
    // The Sign out row shares the password field's cell, just as the two labels share row 1;
    // ShowAccountKind shows only one set.
    grid->addLayout(signInRow, 2, 1);
    grid->addWidget(m_get, 2, 2);
    // The status has a row of its own, the full width, unwrapped: beside
    // "Sign out" it wrapped onto two lines and ran into the button.
    auto* statusRows = new QVBoxLayout;
    statusRows->addWidget(m_signInStatus);
    statusRows->addWidget(m_signInAddress);
    statusRows->addWidget(m_plainNotice);
    grid->addLayout(statusRows, 3, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("Group:"), m_group), 4, 0);
    grid->addWidget(m_group, 4, 1);
    grid->addWidget(m_proceed, 4, 2);
    auto* overviews = new QHBoxLayout;
    overviews->addWidget(m_uploads);
    overviews->addWidget(m_statistics);
    overviews->addStretch(1);
    grid->addLayout(overviews, 5, 0, 1, 3);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_proxy);
    bottom->addWidget(m_settings);
    bottom->addStretch(1);
    bottom->addWidget(m_cancel);
    grid->addLayout(bottom, 6, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setVerticalSpacing(8);
    grid->setContentsMargins(12, 12, 12, 12);

    connect(m_signIn, &QPushButton::clicked, this, &frmGroupSelector::SignIn);
    connect(m_signOut, &QPushButton::clicked, this, &frmGroupSelector::SignOut);
    connect(m_kind, &QComboBox::currentIndexChanged, this, &frmGroupSelector::ShowAccountKind);
    connect(m_get, &QPushButton::clicked, this, &frmGroupSelector::GetGroups);
    connect(m_proceed, &QPushButton::clicked, this, &frmGroupSelector::Proceed);
    connect(m_proxy, &QPushButton::clicked, this, [this] { ShowProxyDialog(this); });
    connect(m_settings, &QPushButton::clicked, this, &frmGroupSelector::ShowSettings);
    connect(m_history, &QPushButton::clicked, this,
            [this] { ShowHistoryDialog(m_emailHistory, m_email); });
    connect(m_uploads, &QPushButton::clicked, this, [this] { ShowOverview(true); });
    connect(m_statistics, &QPushButton::clicked, this, [this] { ShowOverview(false); });
    // Exit doubles as Cancel: during GetGroups or SignIn it only sets the stop flag that block()
    // and SignInCancelRequested report, and the window stays open.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_inProgress)
            m_stopRequested = true;
        else
            close();
    });
    // Any edit reruns UpdateControls, so Get and Proceed follow whether credentials and a group
    // name are present.
    connect(m_email, &QLineEdit::textChanged, this, &frmGroupSelector::UpdateControls);
    connect(m_password, &QLineEdit::textChanged, this, &frmGroupSelector::UpdateControls);
    connect(m_group, &QComboBox::currentTextChanged, this, &frmGroupSelector::UpdateControls);
    connect(m_group, &QComboBox::activated, this, &frmGroupSelector::UpdateControls);
    // The filter selects the field's whole text when it gains focus; the combo's inner line edit
    // needs its own filter because it, not the combo, receives the focus.
    for (QWidget* w : {static_cast<QWidget*>(m_email), static_cast<QWidget*>(m_password),
                       static_cast<QWidget*>(m_group)})
        w->installEventFilter(this);
    if (m_group->lineEdit())
        m_group->lineEdit()->installEventFilter(this);

    // The size comes from the layout first, then is widened to at least 460 pixels and centred;
    // LoadFormState may then replace it with the saved placement.
    adjustSize();
    resize(qMax(width(), 460), height());
    tsCenterFormEx(this);
    MarkToolBarForm(this);
    LoadFormState();
    // setCurrentIndex emits only when the index changes, so when the loaded kind stays at index 0
    // this call is the only one that shows the right rows and enables the controls.
    ShowAccountKind();
    m_emailHistory.InitFileName(QString(), QStringLiteral("E-Mail History.DAT"));
    m_emailHistory.LoadHistory();
}

frmGroupSelector::~frmGroupSelector()
{
    // closeEvent sets m_unloaded after saving, so this save runs only when the widget is destroyed
    // without an accepted close.
    if (!m_unloaded) {
        m_emailHistory.SaveHistory();
        UnMarkToolBarForm(this);
        SaveFormState();
    }
}

void frmGroupSelector::UpdateControls()
{
    // While a request runs every input is disabled, but Cancel stays enabled so the user can stop
    // it.
    const bool idle = !m_inProgress;
    for (QWidget* w : {static_cast<QWidget*>(m_group), static_cast<QWidget*>(m_email),
                       static_cast<QWidget*>(m_password), static_cast<QWidget*>(m_proxy),
                       static_cast<QWidget*>(m_settings),
                       static_cast<QWidget*>(m_history), static_cast<QWidget*>(m_kind),
                       static_cast<QWidget*>(m_signIn)})
        w->setEnabled(idle);
    m_cancel->setEnabled(true);
    m_cancel->setText(idle ? QStringLiteral("Exit") : QStringLiteral("Cancel"));
    // The uploads overview needs at least one group to list.
    m_uploads->setEnabled(idle && m_group->count() > 0);
    m_statistics->setEnabled(idle);
    // m_v2 is null until the browser kind is first shown, and again after the settings reset it;
    // the account then counts as not signed in.
    const bool signedIn = m_v2 && m_v2->IsSignedIn();
    m_signOut->setEnabled(idle && signedIn);
    m_accountName->setText(signedIn ? m_v2->DisplayName() : QString());
    // Example: browser kind, signed in, empty group text gives Get enabled and Proceed disabled;
    // password kind with an e-mail but no password disables both.
    const bool credentials = SignsInWithBrowser()
        ? signedIn
        : !m_email->text().isEmpty() && !m_password->text().isEmpty();
    m_get->setEnabled(idle && credentials);
    m_proceed->setEnabled(idle && credentials && !m_group->currentText().isEmpty());
}

void frmGroupSelector::FillGroupBox(const QString& list)
{
    // m_groupIds is cleared too, since old ids no longer match new entries; callers that have ids
    // set them after this call.
    m_group->clear();
    m_groupIds.clear();
    // Example: "a\r\n\r\nb" gives the two entries "a" and "b". Parts that are empty after tsTrimEx
    // are dropped, so the entry count can be lower than the number of parts.
    for (const QString& part : list.split(QStringLiteral("\r\n"))) {
        const QString entry = tsTrimEx(part);
        if (!entry.isEmpty())
            m_group->addItem(entry);
    }
    // Selects the first entry so Proceed has a group name at once.
    if (m_group->count() > 0)
        m_group->setCurrentIndex(0);
    UpdateControls();
}

QString frmGroupSelector::GroupListText() const
{
    // Produces the CRLF-separated text that FillGroupBox reads back; SaveFormState stores it under
    // "Groups".
    QStringList entries;
    for (int i = 0; i < m_group->count(); ++i)
        entries.append(tsTrimCRLF(tsTrimEx(m_group->itemText(i))));
    return entries.join(QStringLiteral("\r\n"));
}

void frmGroupSelector::LoadFormState()
{
    WindowPlacement placement;
    // A saved placement replaces the centred geometry from the constructor; without one that
    // geometry stays.
    if (SettingsStore::LoadWindowPlacement(QString(), kPlacementKey, placement)) {
        setGeometry(placement.rect);
        if (placement.maximized)
            setWindowState(windowState() | Qt::WindowMaximized);
    }
    m_email->setText(SettingsStore::readText(QString(), QStringLiteral("E-Mail")));
    // A profile this window saved before it knew the browser sign-in (it has
    // an "E-Mail" key, empty or not) stays with e-mail and password; a new
    // one starts with the browser, the only sign-in the service still takes.
    const QString missing = QStringLiteral("\x01");
    // The sentinel is passed as the default, so getting it back means no "E-Mail" key was stored.
    const bool older =
        SettingsStore::readText(QString(), QStringLiteral("E-Mail"), missing) != missing;
    const QString kind = SettingsStore::readText(
        QString(), QStringLiteral("Account Kind"),
        older ? QStringLiteral("API v1") : QStringLiteral("API v2"));
    // Any stored kind other than "API v1" selects the browser, index 0.
    m_kind->setCurrentIndex(kind == QStringLiteral("API v1") ? 1 : 0);
    m_password->setText(DecodePassword(SettingsStore::readText(QString(), QStringLiteral("Password"))));
    // FillGroupBox clears m_groupIds, so the stored ids must be read after it.
    FillGroupBox(SettingsStore::readText(QString(), QStringLiteral("Groups")));
    m_groupIds = SettingsStore::readText(QString(), QStringLiteral("Group Ids"))
                     .split(QStringLiteral("\r\n"));
    // Ids are kept only when they match the entries one for one. Example: three entries with ids
    // missing entirely split into one empty string, a mismatch, so the list is cleared and Proceed
    // with the browser kind asks for Get.
    if (m_groupIds.size() != m_group->count())
        m_groupIds.clear();
    if (m_group->count() > 0) {
        const QString last = SettingsStore::readText(QString(), QStringLiteral("Last Group"));
        // MatchFixedString compares without case; an empty or unknown last group falls back to the
        // first entry.
        const int found = last.isEmpty() ? -1 : m_group->findText(last, Qt::MatchFixedString);
        m_group->setCurrentIndex(found >= 0 ? found : 0);
    }
}

void frmGroupSelector::SaveFormState()
{
    // normalGeometry holds the restored rect of a maximized window, so that rect is saved beside
    // the maximized flag; when it is invalid the current geometry is used.
    WindowPlacement placement{normalGeometry().isValid() ? normalGeometry() : geometry(),
                              isMaximized()};
    // The kind is saved as the same "API v1" or "API v2" text that LoadFormState compares against.
    SettingsStore::WriteValues({
        {QString(), kPlacementKey, KindText, placement.toText()},
        {QString(), QStringLiteral("E-Mail"), KindText, m_email->text()},
        {QString(), QStringLiteral("Password"), KindText, EncodePassword(m_password->text())},
        {QString(), QStringLiteral("Groups"), KindText, GroupListText()},
        {QString(), QStringLiteral("Group Ids"), KindText, m_groupIds.join(QStringLiteral("\r\n"))},
        {QString(), QStringLiteral("Account Kind"), KindText,
         SignsInWithBrowser() ? QStringLiteral("API v2") : QStringLiteral("API v1")},
        {QString(), QStringLiteral("Last Group"), KindText, m_group->currentText()},
    });
}

void frmGroupSelector::GetGroups()
{
    // block() runs the event loop during the request, so this slot could be reached again while
    // the first call is still waiting.
    if (m_inProgress)
        return;
    const bool browser = SignsInWithBrowser();
    // Only e-mail addresses go into the history; the browser kind has none.
    if (!browser)
        m_emailHistory.Add(m_email->text());
    m_stopRequested = false;
    m_inProgress = true;
    UpdateControls();
    // Built for both kinds so the reference below can bind to an object that lives through the
    // ListGroups call.
    V1Account passwordAccount(m_email->text(), m_password->text());
    ServiceAccount& account = browser ? static_cast<ServiceAccount&>(BrowserAccount())
                                      : passwordAccount;
    QList<GroupEntry> groups;
    // Only a successful listing replaces the group box; a failed or cancelled one leaves the
    // entries and ids as they were.
    if (account.ListGroups(this, groups))
        ShowGroups(groups);
    // The flags are reset on every outcome, so the window becomes usable again after a failure or
    // a cancel.
    m_stopRequested = false;
    m_inProgress = false;
    UpdateControls();
    m_group->setFocus();
}

void frmGroupSelector::Proceed()
{
    if (m_inProgress)
        return;
    const QString entry = m_group->currentText();
    const bool browser = SignsInWithBrowser();
    QString groupId;
    // The browser kind needs the blog id at the entry's index in m_groupIds. A typed name not in
    // the list, or a list without ids, stops here with a hint to press Get.
    if (browser) {
        const int index = m_group->findText(entry, Qt::MatchFixedString);
        groupId = index >= 0 ? m_groupIds.value(index) : QString();
        if (groupId.isEmpty()) {
            MsgBox(QStringLiteral("Ruvia does not know this blog of your account yet. Press "
                                  "\"Get\" to list your blogs, then choose one."),
                   MB_ICONEXCLAMATION);
            return;
        }
    }
    if (!OpenGroupFolders(entry))
        return;
    // OpenGroupFolders has already succeeded here, so a failure of the base also calls
    // ForgetGroupValues before returning.
    if (!OpenLinksBase()) {
        ForgetGroupValues();
        return;
    }
    // The SET_ globals are read by the windows opened next. The browser kind keeps no password and
    // installs the shared m_v2 itself, while the password kind gets a new V1Account from the same
    // values.
    if (browser) {
        // The info toolbar and the history show the account's name.
        SET_EMail = m_v2->DisplayName();
        SET_Password.clear();
        SET_GroupId = groupId;
        SetCurrentAccount(m_v2);
    } else {
        SET_EMail = m_email->text();
        SET_Password = m_password->text();
        SET_GroupId.clear();
        SetCurrentAccount(std::make_shared<V1Account>(SET_EMail, SET_Password));
    }
    RecordGroupAccountKind(CurrentAccount().Kind());
    m_emailHistory.Add(SET_EMail);
    // The pictures list is a child of this window, which only hides, so its state and m_v2 live on
    // until GroupClosed shows it again.
    auto* links = new frmPicturesList(this);
    links->show();
    hide();
}

void frmGroupSelector::GroupClosed()
{
    show();
    activateWindow();
    m_group->setFocus();
}

void frmGroupSelector::ShowOverview(bool uploads)
{
    // chosen stays -1 unless the dialog reports a choice; the range check also rejects an index
    // that no longer fits the box.
    int chosen = -1;
    if (uploads) {
        frmUploadsCheck window(this);
        window.ShowUploads(m_group);
        window.exec();
        chosen = window.Chosen();
    } else {
        frmTotalStatistics window(this);
        window.ShowStatistics(m_group);
        window.exec();
        chosen = window.Chosen();
    }
    if (chosen >= 0 && chosen < m_group->count()) {
        m_group->setCurrentIndex(chosen);
        // Choosing a group in either overview opens it as a Proceed press would, with all of
        // Proceed's checks.
        PressButton(m_proceed);
    }
}

void frmGroupSelector::ShowGroups(const QList<GroupEntry>& groups)
{
    QStringList texts, ids;
    for (const GroupEntry& group : groups) {
        texts.append(group.text);
        ids.append(group.id);
    }
    FillGroupBox(texts.join(QStringLiteral("\r\n")));
    // FillGroupBox drops empty texts, so ids are kept only when no entry was dropped. Example:
    // three groups, one with empty text, give two entries and three ids, and m_groupIds stays
    // cleared.
    if (ids.size() == m_group->count())
        m_groupIds = ids;
}

// Index 0 is the browser kind, the first item added in the constructor.
bool frmGroupSelector::SignsInWithBrowser() const { return m_kind->currentIndex() == 0; }

V2Account& frmGroupSelector::BrowserAccount()
{
    // Made once and reused until ShowSettings drops it or SignIn replaces it; loading the stored
    // sign-in lets the window show who is signed in without a new sign-in.
    if (!m_v2) {
        m_v2 = std::make_shared<V2Account>(ServiceConfig::Load());
        m_v2->LoadStoredSignIn();
    }
    return *m_v2;
}

void frmGroupSelector::ShowAccountKind()
{
    const bool browser = SignsInWithBrowser();
    // Making the account here lets UpdateControls show the stored account name at once.
    if (browser)
        BrowserAccount();
    for (QWidget* w : {static_cast<QWidget*>(m_emailLabel), static_cast<QWidget*>(m_email),
                       static_cast<QWidget*>(m_history), static_cast<QWidget*>(m_passwordLabel),
                       static_cast<QWidget*>(m_password)})
        w->setVisible(!browser);
    for (QWidget* w : {static_cast<QWidget*>(m_accountLabel), static_cast<QWidget*>(m_accountName),
                       static_cast<QWidget*>(m_signIn), static_cast<QWidget*>(m_signOut),
                       static_cast<QWidget*>(m_signInStatus)})
        w->setVisible(browser);
    // The address line is shown only by ShowSignInWaiting, when no browser could be opened.
    m_signInAddress->setVisible(false);
    m_plainNotice->setVisible(!browser && !m_plainNotice->text().isEmpty());
    // Clears a message left by an earlier sign-in or sign-out.
    m_signInStatus->clear();
    UpdateControls();
}

void frmGroupSelector::ShowSettings()
{
    if (m_inProgress)
        return;
    frmSettings dialog(this);
    // Whoever comes here before a group is open comes for the service's keys.
    if (auto* service = dialog.findChild<QWidget*>(QStringLiteral("txtConsumerKey"))) {
        for (QWidget* w = service->parentWidget(); w; w = w->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->widget(i)->isAncestorOf(service))
                        tabs->setCurrentIndex(i);
                break;
            }
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    // New keys or a sign-out on the page count from now on.
    m_v2.reset();
    ShowAccountKind();
}

void frmGroupSelector::SignIn()
{
    if (m_inProgress)
        return;
    // Keys entered in the settings since the last try count; the sign-in
    // held now stays until the new one has succeeded.
    m_v2 = std::make_shared<V2Account>(ServiceConfig::Load());
    // Loading the held sign-in first is what lets a failed attempt still report the account that
    // stays signed in.
    m_v2->LoadStoredSignIn();
    m_stopRequested = false;
    m_inProgress = true;
    UpdateControls();
    const bool signedIn = m_v2->SignIn(this, this);
    m_signInAddress->setVisible(false);
    // Status after the attempt: empty on success, the held account's name when the attempt failed
    // but one remains, "Not signed in." after a cancel, and empty otherwise.
    m_signInStatus->setText(signedIn                ? QString()
                                : m_v2->IsSignedIn() ? QStringLiteral("Still signed in as %1.")
                                                          .arg(m_v2->DisplayName())
                                : m_stopRequested    ? QStringLiteral("Not signed in.")
                                                     : QString());
    m_stopRequested = false;
    m_inProgress = false;
    UpdateControls();
    // The sign-in listed the blogs already.
    if (signedIn && !m_v2->SignInGroups().isEmpty()) {
        ShowGroups(m_v2->SignInGroups());
        m_group->setFocus();
    }
}

void frmGroupSelector::SignOut()
{
    // Without an account there is nothing to sign out of.
    if (m_inProgress || !m_v2)
        return;
    m_v2->SignOut();
    m_signInStatus->setText(QStringLiteral("Signed out."));
    UpdateControls();
}

void frmGroupSelector::ShowSignInWaiting(const QString& startAddress, bool browserOpened)
{
    if (browserOpened) {
        m_signInStatus->setText(QStringLiteral("Waiting for your answer in the browser..."));
    } else {
        // Without a browser the start address goes into a read-only line the user can copy; cursor
        // position 0 shows the address from its start.
        m_signInStatus->setText(QStringLiteral("No browser could be opened.\nOpen this address "
                                               "in your browser, once:"));
        m_signInAddress->setText(startAddress);
        m_signInAddress->setVisible(true);
        m_signInAddress->setCursorPosition(0);
    }
}

// Polled during the sign-in; it turns true once Cancel or a close is pressed during the attempt.
bool frmGroupSelector::SignInCancelRequested() { return m_stopRequested; }

// Called from network callbacks during a blocking request. Processing events keeps the window
// painted and lets a Cancel click set m_stopRequested, which the next callback turns into cancel.
void frmGroupSelector::block(bool& cancel)
{
    if (m_stopRequested)
        cancel = true;
    else
        QCoreApplication::processEvents();
}

// The progress counts are not used; each block only gives a chance to cancel.
void frmGroupSelector::BlockSent(qint64, qint64, qint64, bool& cancel) { block(cancel); }
void frmGroupSelector::BlockReceived(qint64, qint64, qint64, bool& cancel) { block(cancel); }

void frmGroupSelector::closeEvent(QCloseEvent* event)
{
    // Closing during a request becomes a stop request and the window stays; a later close after
    // the request has ended goes through.
    if (m_inProgress) {
        m_stopRequested = true;
        event->ignore();
        return;
    }
    m_emailHistory.SaveHistory();
    UnMarkToolBarForm(this);
    SaveFormState();
    // Marks the state as saved so the destructor skips its own save.
    m_unloaded = true;
    event->accept();
}

void frmGroupSelector::keyPressEvent(QKeyEvent* event)
{
    // Only Shift, Ctrl and Alt are compared, so a modifier such as the keypad flag does not stop
    // F6 or Escape from matching.
    const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (event->key() == Qt::Key_F1 && mods == Qt::ShiftModifier && !m_inProgress) {
        ShowAboutBox(this, GetAboutBoxPicture(), AboutDedication());
        return;
    }
    if (event->key() == Qt::Key_F6 && mods == Qt::NoModifier && !m_inProgress) {
        PressButton(m_uploads);
        return;
    }
    // Escape goes through close(), so during a request it only asks to stop.
    if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool frmGroupSelector::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // After the focus change has finished, or a mouse click would undo the selection.
        auto* w = qobject_cast<QWidget*>(watched);
        // The combo's inner line edit gets the focus, but the highlight is applied to the combo
        // itself.
        QWidget* target = w == m_group->lineEdit() ? static_cast<QWidget*>(m_group) : w;
        // Deferred until the focus change has ended, per the comment above; the timer is tied to
        // the target, so it does not fire if the widget is gone.
        QTimer::singleShot(0, target, [target] { tsHighlightText(target); });
    }
    // The event is always passed on, never consumed.
    return QWidget::eventFilter(watched, event);
}

void frmGroupSelector::paintEvent(QPaintEvent* event)
{
    // The background is painted before the base class paints the widget.
    tsPaintDesktop2(this);
    QWidget::paintEvent(event);
}

} // namespace ruvia
