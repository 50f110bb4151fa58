#include "about_form.h"

#include <QDesktopServices>
#include <QLabel>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "corvane_panel.h"
#include "rtf_plain_text.h"

namespace {
constexpr int kClientWidth = 380;
constexpr int kBodyHeight = 300;
constexpr int kMargin = 10;
constexpr int kSpacing = 3;
}  // namespace

TAboutF::TAboutF(TSkinnedPhoneVariables& vars, const QString& libraryVersion, QWidget* parent)
    : TSkinnedDialog(vars, QStringLiteral("about"), parent) {
    setWindowTitle(Text(QStringLiteral("main_menu_about")));
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(kSpacing);
    const auto addLine = [&](const QString& text, bool bold) {
        auto* label = new QLabel(text, Body());
        QFont font = label->font();
        font.setBold(bold);
        label->setFont(font);
        layout->addWidget(label);
        return label;
    };
    const auto addLink = [&](const QString& address) {
        auto* link = addLine(address, false);
        QFont font = link->font();
        font.setUnderline(true);
        link->setFont(font);
        QPalette p = link->palette();
        p.setColor(QPalette::WindowText, p.color(QPalette::Link));
        link->setPalette(p);
        link->setCursor(Qt::PointingHandCursor);
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        link->setText(QStringLiteral("<a href=\"%1\" style=\"color:%2\">%1</a>")
                          .arg(address.toHtmlEscaped(), p.color(QPalette::Link).name()));
        connect(link, &QLabel::linkActivated, this,
                [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
    };
    addLine(Text(QStringLiteral("about_product")), true);
    if (!libraryVersion.isEmpty())
        addLine(Text(QStringLiteral("about_library_revision")) + libraryVersion, false);
    addLine(Text(QStringLiteral("about_maker")), false);
    addLink(Text(QStringLiteral("about_link_first")));
    addLine(Text(QStringLiteral("about_more_information")), false);
    addLink(Text(QStringLiteral("about_link_second")));
    auto* notices = new QTextEdit(Body());
    notices->setReadOnly(true);
    notices->setPlainText(QString::fromStdString(
        TRtfPlainText::Convert(Text(QStringLiteral("about_copyrights")).toStdString())));
    layout->addSpacing(kSpacing);
    layout->addWidget(notices, 1);

    AddButton(AddBottomPanel(), QStringLiteral("btn_close"), mrOk);
    SetKeyResults(mrOk, mrOk);
    Arrange(kClientWidth, kBodyHeight);
    ApplySkin();
}
