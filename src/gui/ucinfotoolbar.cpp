/*
 * Implements a fixed-height information strip: four plain-text labels placed at twip positions,
 * tooltip colours, and a two-line edge drawn along its bottom. Setting a caption or value resizes
 * that label to its text. Setting the list caption also moves both values to the right of the
 * wider caption. InitToolBar puts the strip at the top of a form, moves the form's direct children
 * down and grows the form by the strip's height.
 */
#include "gui/ucinfotoolbar.h"

#include "core/group.h"
#include "service/account.h"
#include "gui/windowhelper.h"

#include <QLabel>
#include <QPainter>

namespace ruvia {

namespace {
// Strip height in twips; fixedHeight converts it to pixels with Twips.
constexpr int kHeightTwips = 615;
// The gap between the caption and the values. The classic labels carried a
// few pixels of margin around their text; Qt's carry none, so the gap
// holds that margin as well as the 10 twips between the labels.
constexpr int kValueGap = 6;

// Creates a plain-text label at a twip position and sizes it to its text, so text that looks like
// markup is shown literally.
QLabel* label(QWidget* parent, const char* name, const QString& text, int leftTwips, int topTwips)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->move(Twips(leftTwips), Twips(topTwips));
    l->adjustSize();
    return l;
}

// setText alone keeps the old size. adjustSize fits the label to the new text, so a longer value
// isn't clipped.
void setAutoSized(QLabel* l, const QString& text)
{
    l->setText(text);
    l->adjustSize();
}
} // namespace

ucInfoToolBar::ucInfoToolBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("itbMainInfo"));
    // Placeholder texts, shown until callers set the real caption and values.
    m_caption = label(this, "lblTag0", QStringLiteral("???"), 120, 60);
    m_listInfo = label(this, "lblListInfo", QStringLiteral("-----"), 1080, 60);
    // An account signed in through the browser has a name, not an address.
    m_emailCaption = label(this, "lblTag1",
                           CurrentAccount().NamedByEMail() ? QStringLiteral("E-Mail:")
                                                           : QStringLiteral("Account:"),
                           120, 300);
    m_email = label(this, "lblEMail", QStringLiteral("-----"), 1080, 300);
    QPalette pal = palette();
    // Window and text take the tooltip colours. setAutoFillBackground is what makes the window
    // colour get painted behind the labels.
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    setPalette(pal);
    setAutoFillBackground(true);
    setFixedHeight(fixedHeight());
    // Starts with the value of SET_EMail.
    setEMail(SET_EMail);
}

int ucInfoToolBar::fixedHeight() { return Twips(kHeightTwips); }

QString ucInfoToolBar::ListInfo() const { return m_listInfo->text(); }
void ucInfoToolBar::setListInfo(const QString& text) { setAutoSized(m_listInfo, text); }
QString ucInfoToolBar::ListInfoLabel() const { return m_caption->text(); }
QString ucInfoToolBar::EMail() const { return m_email->text(); }
void ucInfoToolBar::setEMail(const QString& email) { setAutoSized(m_email, email); }

void ucInfoToolBar::setListInfoLabel(const QString& caption)
{
    setAutoSized(m_caption, caption);
    // Both values start right of the wider caption, so neither touches its own.
    const int left = m_caption->x() + qMax(m_caption->width(), m_emailCaption->width()) + kValueGap;
    m_listInfo->move(left, m_listInfo->y());
    m_email->move(left, m_email->y());
}

void ucInfoToolBar::resizeEvent(QResizeEvent* event)
{
    // A layout or a parent may try to change the height; any height other than fixedHeight is set
    // back.
    if (height() != fixedHeight())
        setFixedHeight(fixedHeight());
    QWidget::resizeEvent(event);
}

void ucInfoToolBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int bottom = height();
    p.setPen(palette().color(QPalette::Dark));
    // A dark line one pixel above a light line gives a two-tone edge at the bottom. The background
    // itself comes from autoFillBackground.
    p.drawLine(0, bottom - 2, width(), bottom - 2);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(0, bottom - 1, width(), bottom - 1);
}

void InitToolBar(QWidget* form, ucInfoToolBar* toolbar)
{
    // With a null form or toolbar nothing is changed.
    if (!form || !toolbar)
        return;
    if (toolbar->parentWidget() != form)
        toolbar->setParent(form);
    const int h = toolbar->height();
    const QList<QWidget*> children = form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* w : children)
        if (w != toolbar && !w->isWindow() && w->objectName() != u"itbMainInfo")
            w->move(w->x(), w->y() + h);
    const QSize grown(form->width(), form->height() + h);
    // Equal minimum and maximum sizes mean a fixed-size form, which resize alone could not grow.
    if (form->minimumSize() == form->maximumSize())
        form->setFixedSize(grown);
    else
        form->resize(grown);
    toolbar->setGeometry(0, 0, form->width(), h);
    toolbar->raise();
    QWidget* window = form->window();
    // Moves the window up by half the added height, so its centre stays where it was; for example,
    // h 41 moves it up 20.
    window->move(window->x(), window->y() - h / 2);
}

} // namespace ruvia
