#include "platform/ui/AboutPanel.hpp"

#include "platform/fs/Fs.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/host/Host.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"
#include "platform/ui/Workspace.hpp"

namespace platform::ui {

namespace {

constexpr double kWidth = 284;
constexpr double kIconSide = 64;

std::optional<Image> bundleIcon() {
    if (auto bundle = host::bundlePath())
        if (auto img = Image::readPNG(*bundle + "/Contents/Resources/AppIcon.png", 2)) return img;
    // A plain application icon when the bundle carries none.
    return Workspace::genericApplicationIcon(kIconSide);
}

std::shared_ptr<TextField> centred(const std::string& text, const Font& font, double y, Color color) {
    auto field = TextField::label(text);
    field->setFont(font);
    field->setAlignment(TextAlignment::Center);
    field->setTextColor(color);
    const double h = field->intrinsicContentSize().height;
    field->setFrame(Rect(12, y, kWidth - 24, h));
    return field;
}

} // namespace

std::shared_ptr<Panel> orderFrontStandardAboutPanel(const AboutPanelOptions& options) {
    static std::weak_ptr<Panel> shown;
    if (auto panel = shown.lock(); panel && panel->isVisible()) {
        panel->makeKeyAndOrderFront();
        return panel;
    }
    const std::string name = options.applicationName.value_or(
        host::infoString("CFBundleName").value_or(fs::baseName(host::executablePath())));
    const std::string shortVersion =
        options.applicationVersion.value_or(host::infoString("CFBundleShortVersionString").value_or(""));
    const std::string build = options.version.value_or(host::infoString("CFBundleVersion").value_or(""));
    const std::string copyright = options.copyright.value_or(host::infoString("NSHumanReadableCopyright").value_or(""));

    std::string versionLine;
    if (!shortVersion.empty()) versionLine = "Version " + shortVersion;
    if (!build.empty() && build != shortVersion)
        versionLine += (versionLine.empty() ? "Version " : " ") + std::string("(") + build + ")";

    const double height = copyright.empty() ? 196 : 218;
    auto panel = Panel::make(Rect(0, 0, kWidth, height), style::titled | style::closable);
    panel->setTitle("");
    auto content = std::make_shared<View>(Rect(0, 0, kWidth, height));
    auto icon = std::make_shared<ImageView>(Rect((kWidth - kIconSide) / 2, height - 24 - kIconSide, kIconSide, kIconSide));
    icon->setImage(options.applicationIcon ? options.applicationIcon : bundleIcon());
    content->addSubview(icon);
    double y = height - 24 - kIconSide - 30;
    content->addSubview(centred(name, Font::system(14, FontWeight::Bold), y, Color::label()));
    y -= 22;
    if (!versionLine.empty()) content->addSubview(centred(versionLine, Font::system(11), y, Color::secondaryLabel()));
    if (!copyright.empty()) content->addSubview(centred(copyright, Font::system(10), 20, Color::secondaryLabel()));
    panel->setContentView(content);
    panel->center();
    panel->makeKeyAndOrderFront();
    shown = panel;
    return panel;
}

} // namespace platform::ui
