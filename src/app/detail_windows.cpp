/*
 * Builds two read-only dialogs that show a threat definition's description, detection lines and
 * removal lines in three boxes, with a status line under them naming the threat. The helpers in
 * the anonymous namespace lay out each titled box, the status label and the Close row, so both
 * dialogs share one look. show_definition fills the boxes, and the getters read back what is
 * shown. The built-in dialog also has a link that opens a web search for the name stored by the
 * last show_definition call. Before any call that name is empty, and the search is for "Remove+"
 * alone.
 */
#include "app/detail_windows.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace tarvolo::app {

namespace {

// Only a leading match is removed. For example, "TVD.Worm" becomes "Worm", while "MyTVD.Worm" is
// left unchanged.
constexpr std::string_view kBuiltInTag = "TVD.";

// Definition texts keep their CR LF line ends; the text boxes want plain line feeds.
QString box_text(const std::string& text)
{
    QString out = QString::fromStdString(text);
    // CR LF pairs must be replaced before lone CRs, or each pair would become two line feeds. For
    // example, "a\r\nb\rc" becomes "a\nb\nc".
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

// Each box sits in a titled group added with stretch factor 1, so the three boxes share the
// dialog's spare height equally.
QPlainTextEdit* add_area(QVBoxLayout* layout, const QString& title, QWidget* parent)
{
    auto* group = new QGroupBox(title, parent);
    auto* edit = new QPlainTextEdit(group);
    edit->setReadOnly(true);
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(edit);
    layout->addWidget(group, 1);
    return edit;
}

QLabel* add_status(QVBoxLayout* layout, QWidget* parent)
{
    auto* status = new QLabel(parent);
    status->setObjectName(QStringLiteral("DetailStatus"));
    status->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(status);
    return status;
}

// Close accepts the dialog, and the stretch pushes the button to the right edge of its row.
QPushButton* add_close(QVBoxLayout* layout, QDialog* dialog)
{
    auto* close = new QPushButton(QObject::tr("&Close"), dialog);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(close);
    layout->addLayout(row);
    return close;
}

} // namespace

QUrl threat_lookup_url(const std::string& threat_name)
{
    std::string name = threat_name;
    // compare returns 0 only when the name begins with the full tag. A name shorter than the tag
    // compares unequal and is kept whole.
    if (name.compare(0, kBuiltInTag.size(), kBuiltInTag) == 0) {
        name.erase(0, kBuiltInTag.size());
    }
    QUrl url(QStringLiteral("https://www.google.com/search"));
    QUrlQuery query;
    // "+" stands for the blank between the two words, as a search box sends it.
    query.addQueryItem(QStringLiteral("q"), QStringLiteral("Remove+") + QString::fromStdString(name));
    url.setQuery(query);
    return url;
}

TMachineDetailedInfo::TMachineDetailedInfo(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TMachineDetailedInfo"));
    setWindowTitle(tr("Detailed Malware Info"));
    auto* layout = new QVBoxLayout(this);
    m_description = add_area(layout, tr("Threat Description"), this);
    m_exists = add_area(layout, tr("Threat Exists Info"), this);
    m_removal = add_area(layout, tr("Threat Removal Info"), this);

    auto* lookup = new QHBoxLayout;
    lookup->addWidget(new QLabel(tr("N/A Descriptions, or need more info?. Lookup using Google ->"), this));
    auto* link = new QLabel(QStringLiteral("<a href=\"lookup\">%1</a>").arg(tr("Click Here")), this);
    link->setObjectName(QStringLiteral("LookupLink"));
    // The href text is ignored. The address is built when the link is clicked, so it follows the
    // latest show_definition. An installed opener replaces the desktop browser.
    connect(link, &QLabel::linkActivated, this, [this] {
        const QUrl url = threat_lookup_url(m_name);
        if (m_open) {
            m_open(url);
        } else {
            QDesktopServices::openUrl(url);
        }
    });
    lookup->addWidget(link);
    lookup->addStretch(1);
    layout->addLayout(lookup);
    add_close(layout, this);
    // The status label is added after the Close row, so it is the bottom line of the dialog.
    m_status = add_status(layout, this);
    resize(620, 560);
}

void TMachineDetailedInfo::show_definition(const store::Definition& definition)
{
    // The name is kept only for the lookup link, and it still carries its tag. threat_lookup_url
    // strips the tag.
    m_name = definition.ThreadName;
    m_description->setPlainText(box_text(definition.MalwareDescriptions));
    m_exists->setPlainText(box_text(definition.ExistsList));
    m_removal->setPlainText(box_text(definition.ActionList));
    // The status line shows the name as stored, tag included.
    m_status->setText(tr("Detailed Info about : ") + QString::fromStdString(definition.ThreadName));
}

QString TMachineDetailedInfo::description() const
{
    return m_description->toPlainText();
}
QString TMachineDetailedInfo::exists_info() const
{
    return m_exists->toPlainText();
}
QString TMachineDetailedInfo::removal_info() const
{
    return m_removal->toPlainText();
}
QString TMachineDetailedInfo::status_text() const
{
    return m_status->text();
}

// Uses the same three boxes and status line as the built-in dialog, but has no lookup link and
// keeps no name.
TMachineDetailedInfoCustomQuery::TMachineDetailedInfoCustomQuery(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TMachineDetailedInfoCustomQuery"));
    setWindowTitle(tr("Detailed info about your Custom Query"));
    auto* layout = new QVBoxLayout(this);
    m_description = add_area(layout, tr("Threat Description"), this);
    m_exists = add_area(layout, tr("Threat Exists Info"), this);
    m_removal = add_area(layout, tr("Threat Removal Info"), this);
    add_close(layout, this);
    m_status = add_status(layout, this);
    resize(620, 520);
}

void TMachineDetailedInfoCustomQuery::show_definition(const store::CustomDefinition& definition)
{
    // Custom definitions keep their description in Descriptions rather than MalwareDescriptions.
    m_description->setPlainText(box_text(definition.Descriptions));
    m_exists->setPlainText(box_text(definition.ExistsList));
    m_removal->setPlainText(box_text(definition.ActionList));
    m_status->setText(tr("Detailed Info about : ") + QString::fromStdString(definition.ThreadName));
}

QString TMachineDetailedInfoCustomQuery::description() const
{
    return m_description->toPlainText();
}
QString TMachineDetailedInfoCustomQuery::status_text() const
{
    return m_status->text();
}

} // namespace tarvolo::app
