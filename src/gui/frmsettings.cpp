/*
 * Shows the program settings in a tabbed dialog and writes them back only when every value is
 * valid. ShowSettingsValues copies the SET_ globals into the fields when the dialog opens. Ok runs
 * ApplySettingsValues, which checks the numbers and lets ServicePage check and store its own
 * values. Only then are the fields copied into the globals, followed by SaveSettings and accept.
 * Cancel rejects without touching any global.
 */
#include "gui/frmsettings.h"

#include "core/settings.h"
#include "gui/paint.h"
#include "gui/servicepage.h"
#include "gui/windowhelper.h"
#include "platform/prompter.h"
#include "platform/textrules.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace ruvia {

namespace {
// Each page's column 2 and row 20 take the spare space, so the labels, fields and boxes in rows 0
// to 8 stay packed at the top left.
QWidget* page(QTabWidget* tabs, const QString& title)
{
    auto* w = new QWidget(tabs);
    auto* grid = new QGridLayout(w);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(20, 1);
    tabs->addTab(w, title);
    return w;
}
} // namespace

frmSettings::frmSettings(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(MakeWindowTitle(QStringLiteral("Settings")));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("vsiMain"));
    layout->addWidget(m_tabs);

    QWidget* misc = page(m_tabs, QStringLiteral("Misc"));
    QWidget* pictures = page(m_tabs, QStringLiteral("Pictures list"));
    QWidget* uploading = page(m_tabs, QStringLiteral("Uploading"));
    QWidget* security = page(m_tabs, QStringLiteral("Security"));
    // The Service tab is a ServicePage with its own checks and storage rather than a grid page, so
    // numberField and checkBox are not used on it.
    m_service = new ServicePage(m_tabs);
    m_tabs->addTab(m_service, QStringLiteral("Service"));

    // The last argument is the grid row on that page; rows count per page, so Misc and Pictures
    // list both start at 0.
    m_timeout = numberField(misc, QStringLiteral("txtTimeout"), QStringLiteral("Network timeout:"),
                            QStringLiteral("ms."), 0);
    m_maxGroupSelection = numberField(pictures, QStringLiteral("txtMaxGroupSelection"),
                                      QStringLiteral("Max group selection:"), QString(), 0);
    m_hourglassThreshold = numberField(pictures, QStringLiteral("txtHourglassThreshold"),
                                       QStringLiteral("Hourglass threshold:"), QString(), 1);
    m_groupVisibleSlots = checkBox(pictures, QStringLiteral("chkGroupVisibleSlots"),
                                   QStringLiteral("Group visible slots (recomended)"), 2);
    m_resolvePosts = checkBox(uploading, QStringLiteral("chkUploading_ResolvePosts"),
                              QStringLiteral("Resolve posts (recomended)"), 0);
    m_downloadThumbnails = checkBox(uploading, QStringLiteral("chkUploading_DownloadThumbnails"),
                                    QStringLiteral("Download thumbnails (recomended)"), 1);
    m_copyToBase = checkBox(uploading, QStringLiteral("chkUploading_CopyUploadedFileToBase"),
                            QStringLiteral("Copy uploaded files to base (recomended)"), 2);
    m_attoFormat = checkBox(uploading, QStringLiteral("chkUploading_AttoFormat"),
                            QStringLiteral("Atto format (user@computer instead of compute\\user)"), 3);
    m_askDescription = checkBox(uploading, QStringLiteral("chkAskBeforeApplyRuviaDescriptionFile"),
                                QStringLiteral("Ask before apply .RuviaDescription file"), 4);
    m_hideStates = checkBox(uploading, QStringLiteral("chkHideTroublesomeStates"),
                            QStringLiteral("Show only \"Published\" and \"Privare\" states (recomended)"), 5);
    m_postAsJpeg = checkBox(uploading, QStringLiteral("chkUploading_PostPicturesAsJpeg"),
                            QStringLiteral("Post HEIC, AVIF and WebP pictures as JPEG"), 6);
    m_postAsJpeg->setToolTip(QStringLiteral(
        "The service documents only JPEG, PNG and GIF. Pictures of other types (HEIC, AVIF, WebP, "
        "TIFF, BMP) are posted as a JPEG, or a PNG when they have transparency. Your files stay "
        "as they are."));
    m_removeLocation = checkBox(uploading, QStringLiteral("chkUploading_RemovePictureLocation"),
                                QStringLiteral("Remove the location from pictures before posting"), 7);
    m_removeLocation->setToolTip(QStringLiteral(
        "Phones write where a photograph was taken into it. Posted pictures are public: this "
        "takes the location out of what is posted. Your files stay as they are."));
    m_removeMetadata = checkBox(uploading, QStringLiteral("chkUploading_RemovePictureMetadata"),
                                QStringLiteral("Remove all other details too (camera, time taken, "
                                               "comments)"),
                                8);
    m_removeMetadata->setToolTip(QStringLiteral(
        "Only the orientation and the colour profile stay, which the picture needs to be shown "
        "right."));
    m_hidePreview = checkBox(security, QStringLiteral("chkHidePreview"),
                             QStringLiteral("Hide preview while Uploading window is shown"), 0);
    m_paintMode = checkBox(security, QStringLiteral("chkPaintMode"),
                           QStringLiteral("Paint mode in pictures list"), 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("cmdOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (ApplySettingsValues()) {
            SaveSettings();
            accept();
        }
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_tabs->setCurrentIndex(0);
    ShowSettingsValues();
    // Deferred until the event loop runs, after the dialog has its final size, so centring uses
    // that size and focus lands on the timeout field of the Misc tab.
    QTimer::singleShot(0, this, [this] {
        tsCenterFormEx(this);
        m_timeout->setFocus();
    });
}

QLineEdit* frmSettings::numberField(QWidget* pageWidget, const QString& name,
                                    const QString& caption, const QString& unit, int row)
{
    // Expects a page made by page(), whose layout is a QGridLayout.
    auto* grid = static_cast<QGridLayout*>(pageWidget->layout());
    auto* field = new QLineEdit(pageWidget);
    field->setObjectName(name);
    field->setMaximumWidth(120);
    // Each number field gets the dialog's focus filter, which selects its text on focus.
    field->installEventFilter(this);
    auto* label = new QLabel(caption, pageWidget);
    label->setBuddy(field);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    // Without a unit the third column of that row stays empty.
    if (!unit.isEmpty())
        grid->addWidget(new QLabel(unit, pageWidget), row, 2);
    return field;
}

QCheckBox* frmSettings::checkBox(QWidget* pageWidget, const QString& name, const QString& caption,
                                 int row)
{
    auto* grid = static_cast<QGridLayout*>(pageWidget->layout());
    auto* box = new QCheckBox(caption, pageWidget);
    box->setObjectName(name);
    // The box spans all three columns, since it has no separate label.
    grid->addWidget(box, row, 0, 1, 3);
    return box;
}

// Called once from the constructor, so the fields start from the current globals.
void frmSettings::ShowSettingsValues()
{
    m_timeout->setText(QString::number(SET_Timeout));
    m_maxGroupSelection->setText(QString::number(SET_MaxGroupSelection));
    m_hourglassThreshold->setText(QString::number(SET_HourglassThreshold));
    m_groupVisibleSlots->setChecked(SET_GroupVisibleSlots);
    m_resolvePosts->setChecked(SET_ResolvePosts);
    m_downloadThumbnails->setChecked(SET_DownloadThumbnails);
    m_copyToBase->setChecked(SET_CopyUploadedFileToBase);
    m_attoFormat->setChecked(SET_AttoFormat);
    m_askDescription->setChecked(SET_AskBeforeApplyDescription);
    m_hideStates->setChecked(SET_HideTroublesomeStates);
    m_postAsJpeg->setChecked(SET_PostPicturesAsJpeg);
    m_removeLocation->setChecked(SET_RemovePictureLocation);
    m_removeMetadata->setChecked(SET_RemovePictureMetadata);
    m_hidePreview->setChecked(SET_HidePreview);
    m_paintMode->setChecked(SET_PaintMode);
}

bool frmSettings::CheckNumberField(QLineEdit* field, int pageIndex, int minimum, qint32& value)
{
    bool ok = false;
    // toInt fails on empty text, letters or a number outside the 32-bit range, leaving ok false.
    // Example: " 0 " in the timeout field reads as 0, below the minimum 1, so the message names 1,
    // the Misc tab is shown and the field gets focus.
    value = field->text().trimmed().toInt(&ok);
    if (ok && value >= minimum)
        return true;
    MsgBox(QStringLiteral("Invalid value. Minimum possible value is %1.").arg(minimum),
           MB_ICONCRITICAL);
    m_tabs->setCurrentIndex(pageIndex);
    field->setFocus();
    return false;
}

bool frmSettings::ApplySettingsValues()
{
    qint32 timeout = 0, maxSelection = 0, threshold = 0;
    // The fields are checked in order and the first failure stops the rest, so one message shows
    // at a time. Max group selection must be at least 2, the other two at least 1; page 0 is Misc
    // and page 1 Pictures list.
    if (!CheckNumberField(m_timeout, 0, 1, timeout) ||
        !CheckNumberField(m_maxGroupSelection, 1, 2, maxSelection) ||
        !CheckNumberField(m_hourglassThreshold, 1, 1, threshold))
        return false;
    QString message;
    // A service field that fails its check brings its tab forward and takes the focus, with the
    // message ServicePage wrote.
    if (QLineEdit* bad = m_service->InvalidField(message)) {
        MsgBox(message, MB_ICONCRITICAL);
        m_tabs->setCurrentWidget(m_service);
        bad->setFocus();
        return false;
    }
    // The secret store is written first: when it fails, nothing has changed.
    if (!m_service->ApplyValues())
        return false;
    // Reached only after every check and the service store have succeeded, so the globals change
    // all together or not at all.
    SET_Timeout = timeout;
    SET_MaxGroupSelection = maxSelection;
    SET_HourglassThreshold = threshold;
    SET_GroupVisibleSlots = m_groupVisibleSlots->isChecked();
    SET_ResolvePosts = m_resolvePosts->isChecked();
    SET_DownloadThumbnails = m_downloadThumbnails->isChecked();
    SET_CopyUploadedFileToBase = m_copyToBase->isChecked();
    SET_AttoFormat = m_attoFormat->isChecked();
    SET_AskBeforeApplyDescription = m_askDescription->isChecked();
    SET_HideTroublesomeStates = m_hideStates->isChecked();
    SET_PostPicturesAsJpeg = m_postAsJpeg->isChecked();
    SET_RemovePictureLocation = m_removeLocation->isChecked();
    SET_RemovePictureMetadata = m_removeMetadata->isChecked();
    SET_HidePreview = m_hidePreview->isChecked();
    SET_PaintMode = m_paintMode->isChecked();
    return true;
}

bool frmSettings::eventFilter(QObject* watched, QEvent* event)
{
    // Only line edits are highlighted, after the focus change has finished; the filter never
    // consumes the event.
    if (event->type() == QEvent::FocusIn)
        if (auto* field = qobject_cast<QLineEdit*>(watched))
            QTimer::singleShot(0, field, [field] { tsHighlightText(field); });
    return QDialog::eventFilter(watched, event);
}

void frmSettings::paintEvent(QPaintEvent* event)
{
    tsPaintDesktop2(this);
    QDialog::paintEvent(event);
}

} // namespace ruvia
