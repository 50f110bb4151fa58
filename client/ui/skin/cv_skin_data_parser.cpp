#include "cv_skin_data_parser.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "corvane_form.h"
#include "corvane_group_box.h"
#include "corvane_list_view.h"
#include "corvane_panel.h"
#include "cv_bitmap_button.h"
#include "cv_color.h"
#include "cv_skin_control_factory.h"
#include "cv_skin_values.h"

namespace {

std::string Std(const QString& s) {
    return s.toStdString();
}
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

const QString kSkinLoadError = QStringLiteral("Cannot load skin.");
const QString kLanguageLoadError = QStringLiteral("Cannot load language.");

QByteArray ReadText(const QString& textOrFile, bool fromFile) {
    if (!fromFile) return textOrFile.toUtf8();
    QFile file(textOrFile);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

}  // namespace

TCvSkinDataParser::TCvSkinDataParser(const QString& skin, StoredImages storedImages,
                                     ImageLists imageLists, TCvImageList sortArrows,
                                     const QString& appDir, bool fromFile,
                                     const QString& languageText)
    : stored_(std::move(storedImages)),
      lists_(std::move(imageLists)),
      sortArrows_(std::move(sortArrows)),
      appDir_(appDir) {
    const QByteArray skinText = ReadText(skin, fromFile);
    if (skinText.isEmpty() ||
        !skin_.Load(std::string_view(skinText.constData(), skinText.size()))) {
        throw TCvSkinLoadError(Std(kSkinLoadError));
    }
    const QByteArray languageUtf8 = languageText.toUtf8();
    if (!language_.Load(std::string_view(languageUtf8.constData(), languageUtf8.size()))) {
        throw TCvSkinLoadError(Std(kLanguageLoadError));
    }
    LoadListImages();
    BuildTemplates();
}

QString TCvSkinDataParser::GetFormValue(const QString& form, const QString& key) const {
    return Q(skin_.FormValue(Std(form), Std(key)));
}

QColor TCvSkinDataParser::GetFormColor(const QString& form, const QString& key) const {
    return TCvColor::FromRef(TCvSkinValues::ReadColor(skin_.FormValue(Std(form), Std(key)), 0));
}

int TCvSkinDataParser::GetFormInt(const QString& form, const QString& key, int fallback) const {
    return TCvSkinValues::ReadInt(skin_.FormValue(Std(form), Std(key)), fallback);
}

bool TCvSkinDataParser::GetFormFlag(const QString& form, const QString& key) const {
    return TCvSkinValues::ReadWindowFlag(skin_.FormValue(Std(form), Std(key)));
}

int TCvSkinDataParser::LayoutStyle() const {
    const std::string style = skin_.StyleName();
    if (style == "tavero") return 1;
    if (style == "ringova2") return 2;
    return 0;
}

QString TCvSkinDataParser::GetText(const QString& key) const {
    return Q(language_.GetText(Std(key)));
}

QImage TCvSkinDataParser::LoadImageFile(const QString& fileName) const {
    // Skin file names stay inside the skin's folder: no absolute paths, no way up.
    const QString folder =
        QDir::cleanPath(QString(appDir_ + "/" + Q(skin_.SubDir())).replace('\\', '/'));
    const QString relative = QDir::cleanPath(QString(fileName).replace('\\', '/'));
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative == ".." ||
        relative.startsWith("../")) {
        return {};
    }
    QImage image(folder + "/" + relative);
    return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB32);
}

void TCvSkinDataParser::LoadListImages() {
    for (const TCvImageEntry& entry : skin_.ImageEntries()) {
        if (entry.kind != TCvImageEntry::Kind::List) continue;
        const auto list = lists_.find(Q(entry.listName));
        if (list == lists_.end()) continue;
        QImage picture = LoadImageFile(Q(entry.text));
        if (picture.isNull()) continue;
        list->second.SetImageSize(picture.size());
        if (!entry.transparent) {
            list->second.Insert(entry.index, picture);
            continue;
        }
        // The list's images are colour-keyed by magenta-like keys: map the picture's own key
        // (its top-left pixel) onto the list's key, taken from the list's first image.
        const QRgb own = picture.pixel(0, 0);
        const QRgb key = list->second.Count() > 0 ? list->second.Image(0).pixel(0, 0) : own;
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                if (line[x] == own) line[x] = key;
            }
        }
        list->second.Insert(entry.index, picture);
    }
}

void TCvSkinDataParser::BuildTemplates() {
    for (const std::string& name : skin_.TemplateNames()) {
        const std::optional<TCvTemplateSpec> definition = skin_.FindTemplate(name);
        if (!definition) continue;
        TCvTemplateTypeButton look;
        for (size_t s = 0; s < definition->images.size(); ++s) {
            for (size_t p = 0; p < definition->images[s].size(); ++p) {
                look.images[s][p] = GetImage(Q(definition->images[s][p]));
            }
        }
        look.fontName = Q(definition->fontName);
        look.fontSize = definition->fontSize;
        look.fontCharset = definition->fontCharset;
        look.fontColor = TCvColor::FromRef(definition->fontColor);
        look.paintMode = definition->cropPaint ? pmCrop : pmNormal;
        templates_[Q(name)] = look;
    }
}

QImage TCvSkinDataParser::GetImage(const QString& name, bool fresh) {
    if (!fresh) {
        const auto cached = imageCache_.find(name);
        if (cached != imageCache_.end()) return cached->second;
    }
    const std::optional<TCvImageEntry> entry = skin_.FindImage(Std(name));
    if (!entry) return {};
    QImage image;
    switch (entry->kind) {
        case TCvImageEntry::Kind::Index: {
            const TCvImageList* list = GetImageList(Q(entry->listName));
            const int index = TCvSkinValues::ReadInt(entry->text, -1);
            if (list != nullptr) image = list->Image(index);
            break;
        }
        case TCvImageEntry::Kind::StoredImage:
            image = GetStoredImage(name);
            break;
        case TCvImageEntry::Kind::Path:
            image = LoadImageFile(Q(entry->text));
            break;
        default:
            break;
    }
    if (fresh) return image.copy();
    if (!image.isNull()) imageCache_[name] = image;
    return image;
}

const TCvImageList* TCvSkinDataParser::GetImageList(const QString& name) const {
    const auto it = lists_.find(name);
    return it == lists_.end() ? nullptr : &it->second;
}

QImage TCvSkinDataParser::GetStoredImage(const QString& name) const {
    const auto it = stored_.find(name);
    return it == stored_.end() ? QImage() : it->second;
}

std::optional<std::array<QImage, 4>> TCvSkinDataParser::GetButtonImages(const QString& button) {
    const std::optional<TCvButtonSpec> definition = skin_.FindButton(Std(button));
    if (!definition || definition->kind != TCvButtonSpec::Kind::Images) return std::nullopt;
    std::array<QImage, 4> images;
    for (size_t s = 0; s < images.size(); ++s) images[s] = GetImage(Q(definition->images[s]));
    return images;
}

std::optional<std::pair<TCvTemplateTypeButton, QString>> TCvSkinDataParser::GetTemplateButton(
    const QString& button) const {
    const std::optional<TCvButtonSpec> definition = skin_.FindButton(Std(button));
    if (!definition || definition->kind != TCvButtonSpec::Kind::Template) return std::nullopt;
    const auto look = templates_.find(Q(definition->templateName));
    if (look == templates_.end()) return std::nullopt;
    return std::make_pair(look->second, GetText(Q(definition->captionKey)));
}

void TCvSkinDataParser::ApplyButtonImages(TCvBitmapButton& button,
                                          const std::array<QImage, 4>& images) const {
    button.BeginUpdate();
    for (size_t s = 0; s < images.size(); ++s) {
        button.SetImage(static_cast<TCvBitmapButton::State>(s), images[s]);
    }
    button.EndUpdate();
}

void TCvSkinDataParser::ApplyTemplateButton(TCvBitmapButton& button,
                                            const TCvTemplateTypeButton& look,
                                            const QString& caption) const {
    button.BeginUpdate();
    for (size_t s = 0; s < look.images.size(); ++s) {
        const auto& pieces = look.images[s];
        button.SetTemplateImage(static_cast<TCvBitmapButton::State>(s),
                                pieces[TCvTemplateSpec::Left], pieces[TCvTemplateSpec::Middle],
                                pieces[TCvTemplateSpec::Right]);
    }
    if (!caption.isEmpty()) button.SetCaption(caption);
    QFont font = button.font();
    if (!look.fontName.isEmpty()) font.setFamily(look.fontName);
    if (look.fontSize > 0) font.setPointSize(look.fontSize);
    button.setFont(font);
    button.SetFontColor(look.fontColor);
    if (button.PaintMode() != look.paintMode) button.SetPaintMode(look.paintMode);
    button.EndUpdate();
}

bool TCvSkinDataParser::ApplySkinButton(TCvBitmapButton& button, const QString& entry) {
    if (const auto images = GetButtonImages(entry)) {
        ApplyButtonImages(button, *images);
        return true;
    }
    if (const auto look = GetTemplateButton(entry)) {
        ApplyTemplateButton(button, look->first, look->second);
        return true;
    }
    return false;
}

void TCvSkinDataParser::ApplyFormControls(const QString& form, TCorvaneForm* window) {
    ApplyFormControls(form, window == nullptr ? nullptr : window->ClientArea());
}

void TCvSkinDataParser::ApplyFormControls(const QString& form, QWidget* parent) {
    // Controls live in a window; without one they would belong to nobody.
    if (parent == nullptr) return;
    for (const TCvControlNode& node : skin_.FormControls(Std(form))) ApplyControl(node, parent);
}

void TCvSkinDataParser::ApplyControl(const TCvControlNode& node, QWidget* parent) {
    const QString type = Q(node.values.type);
    if (!TCvSkinControlFactory::Knows(type)) return;
    TCvControlValues values = node.values;
    if (values.name.empty()) values.name = "noname" + std::to_string(++nonameCounter_);
    const QString name = Q(values.name);
    TCvSkinControl& record = controls_[name];
    if (record.control.isNull() || record.kind != type) {
        delete record.control.data();
        record.kind = type;
        record.name = name;
        record.control = TCvSkinControlFactory::Create(type);
    }
    record.parent = parent;
    record.values = values;
    QWidget* control = record.control.data();
    if (parent != nullptr && control->parentWidget() != parent) {
        control->setParent(parent);
        control->show();
    }
    TCvSkinControlFactory::Apply(type, *control, values);
    for (const TCvControlNode& child : node.children) ApplyControl(child, control);
}

QWidget* TCvSkinDataParser::FindSkinControl(const QString& name) const {
    const TCvSkinControl* record = FindSkinControlRecord(name);
    return record == nullptr ? nullptr : record->control.data();
}

const TCvSkinControl* TCvSkinDataParser::FindSkinControlRecord(const QString& name) const {
    const auto it = controls_.find(name);
    return it == controls_.end() || it->second.control.isNull() ? nullptr : &it->second;
}

void TCvSkinDataParser::ApplyDialogSkin(const QString& form, TCorvaneForm& window,
                                        const TCvDialogParts& parts) {
    const QColor fontColor = GetFormColor(form, "font_color");
    window.SetFontColor(fontColor);
    QFont font = window.font();
    font.setPointSize(GetFormInt(form, "font_size", font.pointSize()));
    window.setFont(font);
    for (auto* group : window.findChildren<TCorvaneGroupBox*>()) group->SetFontColor(fontColor);
    window.SetCaptionImages(GetImageList(GetFormValue(form, "caption_image_list")));
    window.SetCloseButtonImages(GetImageList(GetFormValue(form, "close_window_btn_image_list")));
    window.TitleGradient().SetStyle(gsLinearV);
    window.TitleGradient().SetColorBegin(GetFormColor(form, "titlebar_gradient_begin"));
    window.TitleGradient().SetColorEnd(GetFormColor(form, "titlebar_gradient_end"));
    window.TitleGradientChanged();
    window.SetFrameColors({GetFormColor(form, "frame_color"), GetFormColor(form, "highlight_color"),
                           GetFormColor(form, "minor_highlight_color"),
                           GetFormColor(form, "shadow_color"),
                           GetFormColor(form, "minor_shadow_color")});
    for (auto* group : window.findChildren<TCorvaneGroupBox*>()) {
        group->SetFrameShadow(GetFormColor(form, "border_color"));
        group->SetFrameHighlight(GetFormColor(form, "border_highlight_color"));
    }
    const QColor controlBackground = GetFormColor(form, "control_background_color");
    const auto setBase = [&](QWidget* w) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, controlBackground);
        p.setColor(QPalette::Text, fontColor);
        w->setPalette(p);
    };
    for (auto* w : window.findChildren<QLineEdit*>()) setBase(w);
    for (auto* w : window.findChildren<QPlainTextEdit*>()) setBase(w);
    for (auto* w : window.findChildren<TCorvaneListView*>()) setBase(w);
    for (auto* combo : window.findChildren<QComboBox*>()) {
        setBase(combo);
        QPalette p = combo->palette();
        p.setColor(QPalette::Button, GetFormColor(form, "combo_button_color"));
        combo->setPalette(p);
    }
    const auto gradientPanel = [&](TCorvanePanel* panel, const QString& begin, const QString& end) {
        if (panel == nullptr) return;
        panel->SetGradientBackground(true);
        panel->Gradient().SetStyle(gsLinearV);
        panel->Gradient().SetColorBegin(GetFormColor(form, begin));
        panel->Gradient().SetColorEnd(GetFormColor(form, end));
        panel->GradientChanged();
    };
    for (TCorvanePanel* bottom : parts.bottomPanels) {
        gradientPanel(bottom, "dialog_bottom_gradient_begin", "dialog_bottom_gradient_end");
    }
    gradientPanel(parts.body, "body_gradient_begin", "body_gradient_end");
    for (auto* list : window.findChildren<TCorvaneListView*>()) {
        list->SetHeaderColors(GetFormColor(form, "header_color"),
                              GetFormColor(form, "header_frame_color"),
                              GetFormColor(form, "header_highlight_color"),
                              GetFormColor(form, "header_shadow_color"));
        list->SetSortArrows(SortArrows());
    }
    for (const auto& [button, entry] : parts.buttons) {
        if (button != nullptr) ApplySkinButton(*button, entry);
    }
}

void TCvSkinDataParser::ApplyOwnLook(const QString& form, TCorvaneForm& window) {
    const QString border = GetFormValue(form, "border_style").trimmed();
    if (border == "none") {
        window.SetBorderStyle(TCorvaneForm::bsNone);
    } else if (border == "single" || border == "dialog") {
        window.SetBorderStyle(TCorvaneForm::bsSingle);
    } else if (border == "sizeable") {
        window.SetBorderStyle(TCorvaneForm::bsSizeable);
    }
    const QSize current = window.size();
    window.resize(GetFormInt(form, "width", current.width()),
                  GetFormInt(form, "height", current.height()));
    const QString background = GetFormValue(form, "background_image").trimmed();
    if (!background.isEmpty()) window.SetBackgroundImage(GetImage(background));
    window.SetTransparency(GetFormFlag(form, "transparent"),
                           GetFormColor(form, "transparent_color"));
    window.SetFullWindowMoving(GetFormFlag(form, "full_window_move"));
}
