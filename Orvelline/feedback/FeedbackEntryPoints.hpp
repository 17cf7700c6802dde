#pragma once
// Ready-made ways for a host's window (a settings surface above all) to open
// the composer as a sheet of that window: the "Feedback" section with its
// three rows and the reward line, a single "Contact Us" row, and two
// presenters that open the composer when the host asks. Each takes a picture
// of the key window first when snapshots are on, so the composer shows what
// the person was looking at and not the sheet. No window of the app embeds
// them. Main thread only.
//
// A host's request is a value it sets on the piece; the piece writes it back
// through the change callback when the sheet goes (the composer's close
// button, or the host's window ending the sheet).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Orvelline/feedback/FeedbackIntent.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/ui/View.hpp"

namespace platform::ui {
class Window;
}

namespace orv {

class FeedbackView;

// The current reward wording's "settings_line" in the caption font, read
// each time it is drawn, wrapped to the view's width.
class FeedbackRewardLine : public platform::ui::View {
public:
    static constexpr double fontSize = 10;
    // The height the current line needs at a width (it wraps).
    static double heightFor(double width);
    // The primary colour at 75 %.
    static platform::Color defaultInk();
    explicit FeedbackRewardLine(std::optional<platform::Color> ink = std::nullopt);
    const platform::Color& ink() const { return ink_; }
    static std::string text();
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;

private:
    platform::Color ink_;
};

// One composer sheet on a host view's window: "capture, then present". A run
// presents only while `stillWanted` holds once the picture is taken, so a
// request withdrawn meanwhile opens nothing; with snapshots off no picture is
// kept, so an earlier screen's picture never reaches a later composer.
class FeedbackComposerSheet {
public:
    explicit FeedbackComposerSheet(std::weak_ptr<platform::ui::View> host) : host_(std::move(host)) {}
    ~FeedbackComposerSheet();
    FeedbackComposerSheet(const FeedbackComposerSheet&) = delete;
    FeedbackComposerSheet& operator=(const FeedbackComposerSheet&) = delete;

    // Takes the picture when snapshots are on, stores it, then calls `then`
    // when `stillWanted` still holds. A later run makes earlier ones void.
    void capture(std::function<bool()> stillWanted, std::function<void()> then);
    // Opens the composer for the intent with the stored picture as a sheet
    // of the host's window (a sheet already up is replaced); `dismissed`
    // runs when the composer or the window ends the sheet.
    void present(FeedbackIntent intent, std::function<void()> dismissed);
    // Ends the sheet without calling `dismissed`.
    void close();

    bool isUp() const { return window_ != nullptr; }
    std::optional<FeedbackIntent> intent() const { return isUp() ? std::optional(intent_) : std::nullopt; }
    const std::optional<std::string>& snapshot() const { return snapshot_; }
    std::shared_ptr<platform::ui::Window> window() const { return window_; }
    std::shared_ptr<FeedbackView> composer() const { return composer_; }

private:
    void ended();

    std::weak_ptr<platform::ui::View> host_;
    std::optional<std::string> snapshot_;
    uint64_t run_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    FeedbackIntent intent_ = FeedbackIntent::idea;
    std::shared_ptr<platform::ui::Window> window_;
    std::shared_ptr<FeedbackView> composer_;
    std::function<void()> dismissed_;
};

// A section headed "Feedback": "Report a bug", "Share an idea" and "Contact
// Us" in a card, the reward line under them. Made alone it presents the
// composer itself; made with a host's request it only writes the chosen
// intent there and the host presents. Asks for fresh reward wording each
// time it joins a window.
class FeedbackSettingsSection : public platform::ui::View {
public:
    static constexpr double defaultWidth = 460;
    // Presents the composer itself.
    static std::shared_ptr<FeedbackSettingsSection> make(double width = defaultWidth);
    // Writes the chosen intent into the host's request, presents nothing.
    static std::shared_ptr<FeedbackSettingsSection> make(std::function<void(std::optional<FeedbackIntent>)> request,
                                                         double width = defaultWidth);
    explicit FeedbackSettingsSection(platform::Rect frame);

    // A row's press.
    void open(FeedbackIntent intent);
    // The intent of the section's own sheet; none while no sheet is up.
    std::optional<FeedbackIntent> ownIntent() const { return sheet_->intent(); }
    const FeedbackComposerSheet& sheet() const { return *sheet_; }
    void viewDidMoveToWindow() override;

private:
    void build();
    std::function<void(std::optional<FeedbackIntent>)> external_;
    std::unique_ptr<FeedbackComposerSheet> sheet_;
};

// A single "Contact Us" row: the composer on the praise intent as a sheet.
class FeedbackContactUsRow : public platform::ui::View {
public:
    static constexpr double height = 44;
    static std::shared_ptr<FeedbackContactUsRow> make(double width = FeedbackSettingsSection::defaultWidth);
    explicit FeedbackContactUsRow(platform::Rect frame);
    void press();
    bool isOpen() const { return sheet_->isUp(); }
    const FeedbackComposerSheet& sheet() const { return *sheet_; }

private:
    std::unique_ptr<FeedbackComposerSheet> sheet_;
};

// Presents the composer for one intent while the host's Boolean request is
// true; ending the sheet writes false back.
class FeedbackSheetPresenter {
public:
    FeedbackSheetPresenter(std::weak_ptr<platform::ui::View> host, FeedbackIntent intent);
    // The host's request.
    void setPresented(bool on);
    bool isPresented() const { return isPresented_; }
    std::function<void(bool)> onPresentedChange;
    bool shown() const { return sheet_.isUp(); }
    FeedbackIntent intent() const { return intent_; }
    const FeedbackComposerSheet& sheet() const { return sheet_; }

private:
    FeedbackIntent intent_;
    bool isPresented_ = false;
    uint64_t request_ = 0;
    FeedbackComposerSheet sheet_;
};

// Presents the composer for the intent the host asks for (none: no sheet); a
// new intent while a sheet is up replaces it after a fresh capture; ending
// the sheet writes none back.
class FeedbackSheetItemPresenter {
public:
    explicit FeedbackSheetItemPresenter(std::weak_ptr<platform::ui::View> host) : sheet_(std::move(host)) {}
    void setItem(std::optional<FeedbackIntent> item);
    const std::optional<FeedbackIntent>& item() const { return item_; }
    std::function<void(std::optional<FeedbackIntent>)> onItemChange;
    std::optional<FeedbackIntent> shown() const { return sheet_.intent(); }
    const FeedbackComposerSheet& sheet() const { return sheet_; }

private:
    std::optional<FeedbackIntent> item_;
    uint64_t request_ = 0;
    FeedbackComposerSheet sheet_;
};

// The presenters applied to a host view; the host keeps what it gets.
std::shared_ptr<FeedbackSheetPresenter> feedbackSheet(const std::shared_ptr<platform::ui::View>& host,
                                                      FeedbackIntent intent);
std::shared_ptr<FeedbackSheetItemPresenter> feedbackSheet(const std::shared_ptr<platform::ui::View>& host);

} // namespace orv
