#include "tools/simmac/PasteboardCommand.hpp"

#include <cstdio>

#include "platform/ui/Pasteboard.hpp"

namespace simmac {

int pasteboardCommand(std::vector<std::string>& args) {
    auto& board = platform::ui::Pasteboard::general();
    if (args.empty()) {
        auto text = board.string(platform::ui::Pasteboard::stringType);
        std::printf("%s\n", text ? text->c_str() : "(empty)");
        return 0;
    }
    if (args.size() == 2 && args[0] == "set") {
        platform::ui::PasteboardItem item;
        item.setString(args[1], platform::ui::Pasteboard::stringType);
        board.clearContents();
        board.writeItems({item});
        return 0;
    }
    std::fprintf(stderr, "usage: simmac pasteboard [set \"<text>\"]\n");
    return 2;
}

} // namespace simmac
