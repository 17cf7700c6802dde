#pragma once
// A dialog's text field, whose Return submits through the card.
#include "platform/ui/TextField.hpp"

namespace orv {

class QVDialogCard;

// The dialog's text field: Return submits through the card.
class QVDialogField : public platform::ui::TextField {
public:
    explicit QVDialogField(QVDialogCard& card);
    bool keyDown(const platform::ui::Event& e) override;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;

private:
    QVDialogCard& card_;
};

} // namespace orv
