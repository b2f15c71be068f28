// The legend under the time axis: the rate line, the no-rate band and the
// three marker kinds; on a logarithmic axis that cannot show every rate, a
// second row that says how many lie on its bottom line.
#include <cstdio>

#include "cli/html/chart/parts.h"

namespace mvprot::cli::chart {

namespace {

// With 3 rates below a bottom of 0.01 and 1 zero, the text ends in "3 rates below 0.01 µSv/h and 1
// rate of 0". With both counts 0 nothing would follow the colon, so draw_legend asks any() first.
std::string below_axis_text(const BelowAxis& b) {
    char bottom[48];
    std::snprintf(bottom, sizeof bottom, "%g", b.bottom);
    std::string text = "on the bottom line of the logarithmic axis: ";
    const auto rates = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " rate" : " rates"); };
    if (b.below > 0) text += rates(b.below) + " below " + bottom + " \xC2\xB5Sv/h";
    if (b.below > 0 && b.zeros > 0) text += " and ";
    if (b.zeros > 0) text += rates(b.zeros) + " of 0";
    return text;
}

}  // namespace

// The triangle stands on its tip at the text's baseline: for x = 100 the tip is at 108, the top
// edge runs from 103 to 113 and the name starts at 120. Returns the x where a further entry would
// start.
int draw_marker_legend(Svg& svg, int x, int y, int step) {
    for (const MarkerKind& m : kMarkers) {
        svg.open("g", {{"class", std::string("marker marker-") + m.css}})
            .leaf("path", {{"d", "M" + std::to_string(x + 8) + "," + std::to_string(y) + "l-5,-9h10z"}})
            .close("g");
        svg.element("text", {{"x", x + 20}, {"y", y}}, m.name);
        x += step;
    }
    return x;
}

void draw_line_legend(Svg& svg, int x, const char* name) {
    svg.leaf("path",
             {{"class", "rate-line"}, {"d", "M" + std::to_string(x) + "," + std::to_string(kLegendY - 4) + "h24"}});
    svg.element("text", {{"x", x + 30}, {"y", kLegendY}}, name);
}

void draw_no_rate_legend(Svg& svg, int x) {
    svg.open("g", {{"class", "no-rate"}})
        .leaf("rect", {{"x", x}, {"y", kLegendY - 7}, {"width", 24}, {"height", 6}})
        .close("g");
    svg.element("text", {{"x", x + 30}, {"y", kLegendY}}, "no dose rate");
}

// This row lies below the normal legend, and chart_svg makes the picture kLegendRow taller under
// the same any() test; the two conditions must stay alike, or the row falls outside the viewBox.
void draw_below_axis_legend(Svg& svg, const std::string& text) {
    const int y = kLegendY + kLegendRow;
    svg.open("g", {{"class", "below-axis"}})
        .leaf("path", {{"d", "M" + std::to_string(kLeft + 8) + "," + std::to_string(y) + "l-4,-7h8z"}})
        .close("g");
    svg.element("text", {{"x", kLeft + 30}, {"y", y}}, text);
}

// The offsets are fixed and no text is measured, so a longer name can run into the entry to its
// right.
void draw_legend(Svg& svg, const BelowAxis& b) {
    svg.open("g", {{"class", "legend"}});
    draw_line_legend(svg, kLeft, "dose rate");
    draw_no_rate_legend(svg, kLeft + 130);
    draw_marker_legend(svg, kLeft + 280, kLegendY, 170);
    if (b.any()) draw_below_axis_legend(svg, below_axis_text(b));
    svg.close("g").newline();
}

}  // namespace mvprot::cli::chart
