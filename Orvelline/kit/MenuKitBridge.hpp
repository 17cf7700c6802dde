#pragma once
// The application's side of the in-house kit: its light and dark palettes
// and the legible kit themes made from them, its dialogs run modally in the
// app's style, the pop-up and pull-down look-alikes its windows use, and the
// kit's contrast self test and design-review shots.
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QVMenuKit/ActionMenu.hpp"
#include "QVMenuKit/Dialog.hpp"
#include "QVMenuKit/MenuPicker.hpp"
#include "QVMenuKit/Theme.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

namespace orv::MenuKitBridge {

using platform::Color;
using platform::RGBA;

struct Palette {
    Color panel, bg, ink, inkMuted, inkFaint, hairline, accent, alarm;
};

const Color& gold();
const Color& goldLight();
const Palette& lightPalette();
const Palette& darkPalette();
// "light" then "dark".
const std::vector<std::pair<std::string, Palette>>& themes();

// Every bridge surface draws with this style.
QVMenuStyle style();
QVMenuTheme theme(const Palette& palette, bool dark);

// sRGB components of a colour; one without an sRGB form counts as opaque black.
RGBA rgb(const Color& color);
RGBA over(const RGBA& fg, const RGBA& bg);
// WCAG 2 contrast of fg (composited with its alpha) against bg.
double contrast(const RGBA& fg, const RGBA& bg);
// The accent darkened until dark ink or white on it reaches 4.5:1 (at most 40 steps).
Color legibleAccent(const Color& accent);
// White or the dark ink, whichever contrasts more with bg (ties: the ink).
Color betterInk(const RGBA& bg);
inline Color darkInk() { return Color::srgb(0.07, 0.07, 0.08); }

// ---- Dialogs (main thread; each blocks until answered)
void notice(const std::string& title, const std::string& message,
            const std::shared_ptr<platform::ui::Window>& parent = nullptr);
bool confirm(const std::string& title, const std::string& message, const std::string& verb,
             const std::string& cancel, bool destructive, bool cautious,
             const std::shared_ptr<platform::ui::Window>& parent = nullptr);
std::optional<std::string> ask(const std::string& title, const std::string& message, const std::string& value,
                               const std::string& placeholder, const std::string& verb,
                               const std::shared_ptr<platform::ui::Window>& parent = nullptr);
QVDialogResult run(const QVDialogContent& content, const std::shared_ptr<platform::ui::Window>& parent = nullptr);
// How the dialogs above are run; tests put a scripted answer here.
extern std::function<QVDialogResult(const QVDialogContent&, const QVMenuStyle&,
                                    const std::shared_ptr<platform::ui::Window>&)>
    runModal;

// Contents the Settings window runs.
QVDialogContent separatorText();
QVDialogContent putOrderBack();
QVDialogContent copyArrangement(const std::vector<std::string>& targets);
QVDialogContent newLayout(const std::string& name);
QVDialogContent renameLayout(const std::string& name);
QVDialogContent deleteLayout(const std::string& name);

// ---- Pop-up look-alike

class PopUpModel {
public:
    std::vector<std::string> titles;
    int selected = 0;
    bool enabled = true;
    std::string label = "Choose";
    std::function<void(int)> onPick = [](int) {};
    // Publishing: observers redraw.
    void setTitles(std::vector<std::string> t);
    void setSelected(int s);
    void setEnabled(bool on);
    std::vector<std::function<void()>> observers;

private:
    void publish();
};

// The kit's menu picker over a model's titles, in the app's style.
class PopUpField : public QVEnvironmentHost {
public:
    explicit PopUpField(std::shared_ptr<PopUpModel> model);
    const std::shared_ptr<PopUpModel> model;
    QVMenuPickerView* picker() const { return picker_.get(); }
    void layout() override;
    platform::Size intrinsicContentSize() const override;

private:
    void rebuild();
    std::shared_ptr<QVMenuPickerView> picker_;
    std::vector<std::string> shownTitles_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class MKPopUp : public platform::ui::View {
public:
    explicit MKPopUp(const std::string& label);
    static std::shared_ptr<MKPopUp> make(const std::string& label);

    const std::shared_ptr<PopUpModel> model;
    std::shared_ptr<PopUpField> host;
    std::vector<std::pair<std::string, std::any>> items;
    // Sent with the pop-up as sender when the person picks; none: a pick only selects.
    std::function<void(MKPopUp& sender)> action;
    double minWidth = 150;
    double maxWidth = 360;

    void addItem(const std::string& title, std::any id = {});
    void addItems(const std::vector<std::string>& titles);
    void removeAllItems();
    void selectItem(int index);
    void selectItem(const std::string& title);
    void select(const std::optional<std::string>& id);
    int indexOfSelectedItem() const;
    std::optional<std::string> titleOfSelectedItem() const;
    std::any selectedID() const;
    int numberOfItems() const { return int(items.size()); }
    bool isEnabled() const { return model->enabled; }
    void setEnabled(bool on) { model->setEnabled(on); }
    platform::Size intrinsicContentSize() const override;
    MKPopUp& fit(double minWidth);

private:
    void publishTitles();
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The closed face of a pull-down: title and a down chevron.
class PullLabel : public platform::ui::View {
public:
    explicit PullLabel(std::string title);
    std::string title;
    static constexpr double height = 26;
    platform::Size intrinsicContentSize() const override;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
};

// A kit action menu in the app's style, behind a pull-down face or an
// invisible cover.
class MenuHostField : public QVEnvironmentHost {
public:
    MenuHostField(std::string name, std::vector<QVMenuSection> sections, std::optional<std::string> pullDown);
    QVActionMenu* menu() const { return menu_.get(); }
    void layout() override;

private:
    std::shared_ptr<QVActionMenu> menu_;
};

class MKMenuHost : public platform::ui::View {
public:
    MKMenuHost(platform::Rect frame, const std::string& name, std::vector<QVMenuSection> sections,
               std::optional<std::string> pullDown);
    std::shared_ptr<MenuHostField> field;
};

std::shared_ptr<MKMenuHost> pullDown(const std::string& title, const std::string& name,
                                     std::vector<QVMenuSection> sections, platform::Rect frame);
void attachMenu(platform::ui::Button& button, const std::string& name, std::vector<QVMenuSection> sections);

// ---- Self test and shots

struct SelfTestReport {
    std::string text;
    int code = 0;
};
SelfTestReport selftest();

const std::vector<std::pair<std::string, QVDialogContent>>& shotDialogs();
std::vector<std::pair<std::string, std::shared_ptr<platform::ui::View>>> shotMenus();

struct ShotOutcome {
    std::vector<std::string> written;
    // "<shot>: not written (<reason>)" per failed file.
    std::vector<std::string> failures;
};
ShotOutcome writeShots(const std::string& folder);
// The command-line action: paths on standard output, FAIL lines on
// standard error; 0 only when every shot was written.
int runShots(const std::string& folder);

} // namespace orv::MenuKitBridge
