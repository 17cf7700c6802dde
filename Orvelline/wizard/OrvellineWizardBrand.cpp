#include "Orvelline/wizard/OrvellineWizardBrand.hpp"

#include "Orvelline/foundation/OrvellineMark.hpp"
#include "platform/ui/ImageView.hpp"

namespace orv::OrvellinePermissionWizard {

namespace {

platform::Color grey(double g) { return platform::Color::srgb(g, g, g); }

platform::Color brandAccent(bool dark) {
    return dark ? platform::Color::srgb(0.847, 0.737, 0.549) : platform::Color::srgb(0.506, 0.385, 0.206);
}

platform::Color brandGround(bool dark) {
    return dark ? platform::Color::srgb(0.086, 0.078, 0.059) : grey(0.97);
}

} // namespace

const QVWizardBrand& brand() {
    static const QVWizardBrand made(
        brandAccent, [](bool dark) { return grey(dark ? 0.93 : 0.11); },
        [](bool dark) { return grey(dark ? 0.824 : 0.314); }, brandGround,
        [](bool dark) { return dark ? brandGround(true) : grey(1.0); }, {},
        [](bool dark) -> std::shared_ptr<platform::ui::View> {
            // The mark as a template, tinted with this appearance's accent.
            auto view = std::make_shared<platform::ui::ImageView>(platform::Rect(0, 0, 26, 26));
            if (auto mark = orvellineMark(26)) view->setImage(mark->tinted(brandAccent(dark)));
            return view;
        });
    return made;
}

} // namespace orv::OrvellinePermissionWizard
