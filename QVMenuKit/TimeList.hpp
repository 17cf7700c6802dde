#pragma once
// The times of one day: a box to type a time, a line of advice under it
// after a refused time, and the kit's option list of the day's times every
// `step` minutes. A typed time or a chosen row goes out as an instant on
// the day; the view holds no binding.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QVMenuKit/MenuList.hpp"
#include "QVMenuKit/Theme.hpp"
#include "QVMenuKit/Time.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/View.hpp"

namespace orv {

class QVTimeListView;

// The box a time is typed in; in a still render it shows the preview text.
class QVTimeTypeBox : public platform::ui::TextField {
public:
    explicit QVTimeTypeBox(QVTimeListView& list);
    bool looksFocused() const;
    bool acceptsFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool keyDown(const platform::ui::Event& e) override;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;

private:
    QVTimeListView& list_;
};

class QVTimeListView : public platform::ui::View {
public:
    struct Inputs {
        std::optional<double> selection;
        double day = 0;
        Calendar calendar;
        int step = QVTime::defaultStep;
        int lo = QVTime::defaultLo;
        int hi = QVTime::defaultHi;
        std::optional<QVDateRange> range;
        double maxHeight = 264;
        std::function<void(double)> onPick;
        std::function<void()> onCancel;
        std::optional<std::string> previewTyped;
    };
    explicit QVTimeListView(Inputs inputs);
    ~QVTimeListView() override;
    const Inputs& inputs() const { return in_; }

    static constexpr double boxFont = 13;

    const std::vector<QVTime::Slot>& slots() const { return slots_; }
    // The first slot less than 30 seconds from the selection.
    std::optional<double> matchingRow() const;

    const std::string& typed() const;
    const std::optional<std::string>& bad() const { return bad_; }
    bool typing() const;
    // Checks the typed time and picks it, or says why not.
    void commitTyped();
    void cancel();

    QVMenuList<double>& list() const { return *list_; }
    QVTimeTypeBox& typeBox() const { return *box_; }
    bool staticRender() const;
    // Called when the advice line came or went (the height changed).
    std::function<void()> onResize;

    bool isFlipped() const override { return true; }
    platform::Size intrinsicContentSize() const override;
    void layout() override;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;

private:
    double boxHeight() const;
    double adviceHeight(double width) const;
    double listHeight() const;
    void makeList(bool still);

    Inputs in_;
    std::vector<QVTime::Slot> slots_;
    std::optional<std::string> bad_;
    std::shared_ptr<QVTimeTypeBox> box_;
    std::shared_ptr<QVMenuList<double>> list_;
    std::shared_ptr<platform::ui::View> listClip_;
    bool listStill_ = false;
};

} // namespace orv
