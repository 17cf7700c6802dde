// A dialog's content: the cancel title it shows and the keys derived from it.
#include "QVMenuKit/DialogContent.hpp"

namespace orv {


std::optional<std::string> QVDialogContent::cancelTitle() const {
    if (cancel) return cancel;
    if (destructive || cautious || alternate) return std::string("Cancel");
    return std::nullopt;
}

QVDialogKeys QVDialogContent::keys() const {
    using B = QVDialogKeys::Button;
    using F = QVDialogKeys::Focus;
    const bool notice = !cancel && !destructive && !cautious && !alternate;
    if (notice)
        return {false, B::confirm, QVDialogResult::confirmed(), field ? F::field : F::confirm, B::confirm};
    if (destructive || cautious)
        return {true, B::cancel, QVDialogResult::canceled(), field ? F::field : F::cancel, B::cancel};
    return {true, B::confirm, QVDialogResult::canceled(), field ? F::field : F::confirm, B::confirm};
}

} // namespace orv
