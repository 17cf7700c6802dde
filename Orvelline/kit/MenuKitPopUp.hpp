#pragma once
// The pop-up and pull-down look-alikes the app's windows use: the kit's menu
// picker over a model of titles, and its action menus behind a pull-down face
// or attached to a button, in the app's style. Main thread only.
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/kit/MenuKitBridge.hpp"
#include "QVMenuKit/ActionMenu.hpp"
#include "QVMenuKit/MenuPicker.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/View.hpp"

namespace orv::MenuKitBridge {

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
    // The selected title.
    std::string accessibilityValue() const override;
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
    bool pullDown_ = false;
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

} // namespace orv::MenuKitBridge
