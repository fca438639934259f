/*
 * Builds the settings page where the user enters an OAuth consumer key, its secret and a local
 * redirect address, and sees whether a sign-in is stored for that key. Values are loaded once, on
 * the first show, so the methods that read or write values check m_loaded before acting. The key
 * and address come from a ServiceConfig loaded from the settings, while the secret is read and
 * saved through V2Account. m_config and m_secretKept hold the last loaded or saved values, so
 * ApplyValues writes only what changed. Signing out first checks and applies the page, then signs
 * out with the saved configuration and reports the result.
 */
#include "gui/servicepage.h"

#include "platform/prompter.h"
#include "platform/settingsstore.h"
#include "platform/shell.h"
#include "service/secretstore.h"
#include "service/v2account.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

namespace ruvia {

namespace {

// Broken into lines here rather than wrapped: a wrapped label in a tab is
// given the height of some other width, which cut its last line off.
const QString kSteps = QStringLiteral(
    "To let Ruvia sign in, register it as an application with Tumblr:\n"
    "1. Open https://www.tumblr.com/oauth/apps and press \"Register application\".\n"
    "2. Fill in the application's name, website, description and e-mail.\n"
    "3. Enter the redirect address above as its \"OAuth2 redirect URLs\" entry,\n"
    "    exactly, port included.\n"
    "4. Save, then copy its \"OAuth Consumer Key\" and \"Secret Key\" into the\n"
    "    fields above.\n"
    "5. In the login window choose \"Tumblr (sign in with the browser)\" and\n"
    "    press \"Sign in...\".");

// Adds one grid row with the caption in column 0 and the edit in column 1. The caption is the
// edit's buddy, so its mnemonic moves focus to the edit. Both widgets are owned by page, and the
// caller keeps the edit.
QLineEdit* field(QWidget* page, QGridLayout* grid, const QString& name, const QString& caption,
                 int row)
{
    auto* edit = new QLineEdit(page);
    edit->setObjectName(name);
    auto* label = new QLabel(caption, page);
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

} // namespace

ServicePage::ServicePage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pageService"));
    auto* grid = new QGridLayout(this);
    // Column 1, the edits, takes all spare width. Row 6 sits below the last used row, 5, and takes
    // spare height, so the content stays packed at the top.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(6, 1);

    m_key = field(this, grid, QStringLiteral("txtConsumerKey"),
                  QStringLiteral("OAuth consumer key:"), 0);
    m_secret = field(this, grid, QStringLiteral("txtConsumerSecret"), QStringLiteral("Secret key:"), 1);
    // The secret is shown masked; ApplyValues still reads its plain text.
    m_secret->setEchoMode(QLineEdit::Password);
    m_redirect = field(this, grid, QStringLiteral("txtRedirectAddress"),
                       QStringLiteral("Redirect address:"), 2);
    // Keys and the address are read at a glance, not scrolled through.
    const int wide = m_redirect->fontMetrics().horizontalAdvance(QString(50, u'x'));
    m_key->setMinimumWidth(wide);
    m_redirect->setMinimumWidth(wide);
    auto* copy = new QPushButton(QStringLiteral("Copy"), this);
    copy->setObjectName(QStringLiteral("cmdCopyRedirect"));
    // Not an auto-default button, so pressing Enter in a field does not copy the address.
    copy->setAutoDefault(false);
    grid->addWidget(copy, 2, 2);

    auto* steps = new QLabel(kSteps, this);
    steps->setObjectName(QStringLiteral("lblServiceSteps"));
    steps->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Spans all three columns, below the key, secret and redirect rows.
    grid->addWidget(steps, 3, 0, 1, 3);

    m_signInState = new QLabel(this);
    m_signInState->setObjectName(QStringLiteral("lblSignInState"));
    grid->addWidget(m_signInState, 4, 0, 1, 2);
    m_signOut = new QPushButton(QStringLiteral("Sign out"), this);
    m_signOut->setObjectName(QStringLiteral("cmdSignOut"));
    m_signOut->setAutoDefault(false);
    // Stays disabled until showSignInState finds a stored sign-in for the edited key.
    m_signOut->setEnabled(false);
    grid->addWidget(m_signOut, 4, 2);

    m_tokenStore = new QLabel(this);
    m_tokenStore->setObjectName(QStringLiteral("lblTokenStore"));
    m_tokenStore->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(m_tokenStore, 5, 0, 1, 3);

    // Copies the trimmed address, the same form that editedConfig and InvalidField read.
    connect(copy, &QPushButton::clicked, this,
            [this] { shell().SetClipboardText(m_redirect->text().trimmed()); });
    connect(m_signOut, &QPushButton::clicked, this, &ServicePage::signOut);
    // The stored sign-in belongs to one consumer key.
    connect(m_key, &QLineEdit::editingFinished, this, [this] {
        // Before loadValues has run the fields are empty, so no sign-in lookup is made for them.
        if (m_loaded)
            showSignInState();
    });
}

void ServicePage::showEvent(QShowEvent* event)
{
    // Settings and the stored secret are read only when the page is first shown. A dialog that
    // never opens this page reads neither.
    if (!m_loaded)
        loadValues();
    QWidget::showEvent(event);
}

void ServicePage::loadValues()
{
    // Set first, so the key's editingFinished handler and later ApplyValues calls treat the page
    // as loaded.
    m_loaded = true;
    m_config = ServiceConfig::Load();
    // An empty key has no stored secret, so the lookup is skipped and the kept secret is empty.
    m_secretKept = m_config.clientId.isEmpty() ? QString() : V2Account::ClientSecret(m_config.clientId);
    m_key->setText(m_config.clientId);
    m_secret->setText(m_secretKept);
    m_redirect->setText(m_config.redirectAddress);
    // Puts long values back at their start, so they read from the left rather than showing their
    // end.
    m_key->setCursorPosition(0);
    m_redirect->setCursorPosition(0);
    // Unwrapped, for the same reason as the steps: a long file name goes on
    // a line of its own.
    const QString store = Secrets().Description();
    // A description longer than 40 characters goes on its own line, and a shorter one follows the
    // words after a space. For example, one of 41 characters is placed after a line break.
    m_tokenStore->setText(QStringLiteral("Sign-in and secret are kept in")
                          + (store.size() > 40 ? u'\n' : u' ') + store + u'.');
    showSignInState();
}

ServiceConfig ServicePage::editedConfig() const
{
    // Starts from the loaded configuration, so fields this page doesn't show keep their values.
    // Only the trimmed key and address come from the edits.
    ServiceConfig config = m_config;
    config.clientId = m_key->text().trimmed();
    config.redirectAddress = m_redirect->text().trimmed();
    return config;
}

void ServicePage::showSignInState()
{
    const ServiceConfig config = editedConfig();
    V2Account account(config);
    // Uses the edited key, not the saved one, so typing another key shows that key's state. An
    // empty key counts as not signed in without a lookup.
    const bool signedIn = !config.clientId.isEmpty() && account.LoadStoredSignIn();
    m_signOut->setEnabled(signedIn);
    if (!signedIn)
        m_signInState->setText(QStringLiteral("Not signed in."));
    else if (account.DisplayName().isEmpty())
        m_signInState->setText(QStringLiteral("Signed in to Tumblr."));
    else
        m_signInState->setText(QStringLiteral("Signed in to Tumblr as %1.").arg(account.DisplayName()));
}

// Returns the first field that can't be applied and fills message, or returns null when all fields
// pass or the page was never loaded. The redirect address is checked first. A secret without a key
// is refused, but a key without a secret passes.
QLineEdit* ServicePage::InvalidField(QString& message) const
{
    if (!m_loaded)
        return nullptr;
    if (!IsValidRedirectAddress(m_redirect->text().trimmed())) {
        message = QStringLiteral("The redirect address must be an http address on this computer "
                                 "with a port, such as %1.")
                      .arg(QString::fromUtf16(kDefaultRedirectAddress));
        return m_redirect;
    }
    if (m_key->text().trimmed().isEmpty() && !m_secret->text().trimmed().isEmpty()) {
        message = QStringLiteral("Please enter the OAuth consumer key that goes with the secret key.");
        return m_key;
    }
    return nullptr;
}

bool ServicePage::ApplyValues()
{
    // A page that was never shown has no edits, so applying it succeeds and writes nothing.
    if (!m_loaded)
        return true;
    const ServiceConfig edited = editedConfig();
    const QString secret = m_secret->text().trimmed();
    // The secret to compare with. For an unchanged or empty key it is the one already known. For a
    // new key it is the one stored for that key, so switching to a key whose secret is already
    // stored doesn't write it again.
    const QString kept = edited.clientId == m_config.clientId || edited.clientId.isEmpty()
        ? m_secretKept
        : V2Account::ClientSecret(edited.clientId);
    // The secret is saved only for a non-empty key whose secret differs from the kept one. A
    // failed save returns before any settings are written.
    if (!edited.clientId.isEmpty() && secret != kept
        && !V2Account::SaveClientSecret(edited.clientId, secret))
        return false;
    m_secretKept = secret;
    // Saving writes the service addresses too; an untouched page leaves them
    // unwritten, so a later version's defaults still apply.
    if (edited.clientId != m_config.clientId || edited.redirectAddress != m_config.redirectAddress) {
        // Reloads before writing, so settings changed since loadValues are kept. Only the key and
        // address are replaced.
        ServiceConfig config = ServiceConfig::Load();
        config.clientId = edited.clientId;
        config.redirectAddress = edited.redirectAddress;
        if (!config.Save()) {
            MsgBox(QStringLiteral("Can't save the service settings to %1.").arg(SettingsStore::filePath()),
                   MB_ICONCRITICAL);
            return false;
        }
        // Later calls compare with what was just saved.
        m_config = config;
    }
    return true;
}

// Checks and applies the page first, so sign-out acts on the key shown. It then signs out with the
// configuration reloaded from the settings.
void ServicePage::signOut()
{
    QString message;
    // On an invalid field, the message is shown and focus moves to that field, and nothing is
    // applied or signed out.
    if (QLineEdit* bad = InvalidField(message)) {
        MsgBox(message, MB_ICONCRITICAL);
        bad->setFocus();
        return;
    }
    if (!ApplyValues())
        return;
    const ServiceConfig config = ServiceConfig::Load();
    V2Account(config).SignOut();
    // The edits now match the saved settings, so the label and button show the state after
    // sign-out.
    showSignInState();
    // SignOut() has told the user why when the sign-in is still there.
    if (V2Account(config).LoadStoredSignIn())
        return;
    // Reached only when no sign-in loads any more.
    MsgBox(QStringLiteral("Ruvia is signed out of Tumblr. Sign in again from the login window."),
           MB_ICONINFORMATION);
}

} // namespace ruvia
