// The legend under the time axis: the rate line, the no-rate band and the
// three marker kinds.
#include "html/chart/parts.h"

namespace mvprot::cli::chart {

void draw_legend(Svg& svg) {
    const int ly = kBottom + 76;
    int lx = kLeft;
    svg.open("g", {{"class", "legend"}});
    svg.leaf("path", {{"class", "rate-line"}, {"d", "M" + std::to_string(lx) + "," + std::to_string(ly - 4) + "h24"}});
    svg.element("text", {{"x", lx + 30}, {"y", ly}}, "dose rate");
    lx += 130;
    svg.open("g", {{"class", "no-rate"}})
        .leaf("rect", {{"x", lx}, {"y", ly - 7}, {"width", 24}, {"height", 6}})
        .close("g");
    svg.element("text", {{"x", lx + 30}, {"y", ly}}, "no dose rate");
    lx += 150;
    for (const MarkerKind& m : kMarkers) {
        svg.open("g", {{"class", std::string("marker marker-") + m.css}})
            .leaf("path", {{"d", "M" + std::to_string(lx + 8) + "," + std::to_string(ly) + "l-5,-9h10z"}})
            .close("g");
        svg.element("text", {{"x", lx + 20}, {"y", ly}}, m.name);
        lx += 170;
    }
    svg.close("g").newline();
}

}  // namespace mvprot::cli::chart
