#include "Orvelline/glyphs/StripLayout.hpp"

namespace orv::StripLayout {

Result layout(const std::vector<double>& widths, double tileH, double stripH, double containerW, double pad) {
    double avail = containerW - 2 * pad;
    if (avail <= 1) avail = 1;
    std::vector<std::vector<size_t>> lines(1);
    double sum = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        if (sum + widths[i] > avail && !lines.back().empty()) {
            lines.emplace_back();
            sum = 0;
        }
        lines.back().push_back(i);
        sum += widths[i];
    }
    Result r;
    r.lines = int(lines.size());
    r.height = stripH + tileH * (r.lines - 1);
    r.frames.resize(widths.size());
    for (size_t li = 0; li < lines.size(); ++li) {
        double total = 0;
        for (size_t i : lines[li]) total += widths[i];
        double x = containerW - pad - total;
        const double y = r.height - (stripH - tileH) / 2 - tileH - tileH * double(li);
        for (size_t i : lines[li]) {
            r.frames[i] = platform::Rect(x, y, widths[i], tileH);
            x += widths[i];
        }
    }
    return r;
}

} // namespace orv::StripLayout
