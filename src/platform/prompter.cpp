/*
 * Sends every question for the user through one replaceable Prompter. MsgBox and AskWithButtons
 * build a Message, fill in its title and pass it to the installed prompter, or to a headless one
 * that logs the text and takes the default answer. ErrorReporter logs each failure before asking
 * through MsgBox. Message decodes its style bits into the answers of its buttons.
 */
#include "platform/prompter.h"

#include "platform/log.h"
#include "platform/textrules.h"

#include <cstring>

namespace ruvia {

QList<int> Message::answers() const
{
    // buttons() is the low four bits of the style. Any value not listed, MB_OK included, gives the
    // single OK answer.
    switch (buttons()) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

int Message::defaultAnswer() const
{
    const QList<int> a = answers();
    // defaultIndex comes from bits 8 and 9: MB_YESNOCANCEL | MB_DEFBUTTON2 = 259 gives index 1, so
    // IDNO. An index past the last button, such as MB_DEFBUTTON3 with MB_YESNO, falls back to the
    // first answer.
    return a.value(defaultIndex(), a.first());
}

namespace {
class HeadlessPrompter : public Prompter {
public:
    int ask(const Message& message) override
    {
        tsLogWarning(QStringLiteral("Message (no window to show it): ") + message.text);
        return message.defaultAnswer();
    }
};

// A static instance lets prompter() return a reference without allocating anything.
HeadlessPrompter g_headless;
Prompter* g_prompter = nullptr;
} // namespace

// The installed prompter is not owned: it must outlive its installation or be removed with
// setPrompter(nullptr).
Prompter& prompter() { return g_prompter ? *g_prompter : g_headless; }
void setPrompter(Prompter* p) { g_prompter = p; }

int MsgBox(const QString& text, int style, const QString& title)
{
    Message m;
    m.text = text;
    m.style = style;
    // An empty title gets the program's own title.
    m.title = title.isEmpty() ? MakeWindowTitle() : title;
    return prompter().ask(m);
}

int AskWithButtons(const QString& text, int style, const QStringList& buttonTexts)
{
    Message m;
    m.text = text;
    m.style = style;
    m.title = MakeWindowTitle();
    m.buttonTexts = buttonTexts;
    return prompter().ask(m);
}

QString joinMessage(const QStringList& parts)
{
    QStringList kept;
    for (const QString& p : parts)
        if (!p.isEmpty())
            kept.append(p);
    // Example: {"C:\\a.txt", "", "Denied"} gives "C:\\a.txt\r\n\r\nDenied".
    return kept.join(QStringLiteral("\r\n\r\n"));
}

int ErrorReporter::ShowObjectError(const QString& errorText, int style, const QString& message)
{
    // The failure is logged before the prompt, so it is recorded even when the prompter is
    // headless.
    tsLogError(message + QStringLiteral(" ==> ") + errorText);
    return MsgBox(joinMessage({message, errorText}), style);
}

int ErrorReporter::ShowSystemError(int code, int style, const QString& message)
{
    // The C library's description of the code is read in the local 8-bit encoding.
    const QString detail = QStringLiteral("Error %1: %2").arg(code).arg(
        QString::fromLocal8Bit(std::strerror(code)));
    return ShowObjectError(detail, style, message);
}

int ErrorReporter::AskAbortRetryIgnore(const QString& message)
{
    return MsgBox(message, MB_ABORTRETRYIGNORE | MB_ICONCRITICAL);
}

} // namespace ruvia
