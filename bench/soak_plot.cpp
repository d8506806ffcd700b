/*
 * Lays out one chart per entry of Figures() in a two-column grid and writes them as SVG text to a
 * file. WritePlot sizes the page and places the charts; Chart scales one figure's samples to its
 * own frame and draws them as a single line. Samples are expected in ascending cycle order, since
 * the last one sets the width of the x axis.
 */
#include "soak_plot.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace soak {

namespace {

constexpr double kChartWidth = 420;
constexpr double kChartHeight = 150;
constexpr double kMarginLeft = 70;
constexpr double kMarginTop = 30;
constexpr double kGap = 50;
constexpr int kColumns = 2;

// From 1000 up it gives three significant digits, so 1234 becomes 1.23e+03; below that four, so
// 462 stays 462.
std::string Number(double value) {
    char text[32];
    snprintf(text, sizeof text, value >= 1000 ? "%.3g" : "%.4g", value);
    return text;
}

void Chart(std::ostream& svg, const std::vector<Sample>& samples, const Figure& figure, double left,
           double top) {
    double highest = 0;
    for (const Sample& sample : samples) {
        highest = std::max(highest, sample.*figure.field);
    }
    // A tenth of headroom keeps the peak off the frame: 200 gives a scale of 220. The fallback of
    // 1 avoids dividing by zero when all samples read 0.
    highest = highest > 0 ? highest * 1.1 : 1;
    const double lastCycle = samples.empty() ? 1 : std::max(1u, samples.back().cycle);
    svg << "<g transform=\"translate(" << left << "," << top << ")\">\n";
    svg << "<text x=\"0\" y=\"-8\" font-size=\"13\">" << figure.name
        << (figure.unit[0] != '\0' ? std::string(" (") + figure.unit + ")" : "") << "</text>\n";
    svg << "<rect width=\"" << kChartWidth << "\" height=\"" << kChartHeight
        << "\" fill=\"none\" stroke=\"#999\"/>\n";
    svg << "<text x=\"-6\" y=\"10\" font-size=\"10\" text-anchor=\"end\">" << Number(highest)
        << "</text>\n";
    svg << "<text x=\"-6\" y=\"" << kChartHeight
        << "\" font-size=\"10\" text-anchor=\"end\">0</text>\n";
    svg << "<text x=\"" << kChartWidth << "\" y=\"" << kChartHeight + 14
        << "\" font-size=\"10\" text-anchor=\"end\">cycle " << lastCycle << "</text>\n";
    svg << "<polyline fill=\"none\" stroke=\"#1f5fa8\" stroke-width=\"1.5\" points=\"";
    for (const Sample& sample : samples) {
        const double x = kChartWidth * sample.cycle / lastCycle;
        // SVG's y grows downwards, so a value of 0 lands at the bottom, y = 150.
        const double y = kChartHeight * (1 - sample.*figure.field / highest);
        svg << x << "," << y << " ";
    }
    svg << "\"/>\n</g>\n";
}

}  // namespace

bool WritePlot(const std::string& path, const std::vector<Sample>& samples) {
    const std::vector<Figure>& figures = Figures();
    // Rounds up: seven figures in two columns need (7 + 1) / 2 = 4 rows.
    const int rows = static_cast<int>((figures.size() + kColumns - 1) / kColumns);
    const double width = kMarginLeft + kColumns * (kChartWidth + kMarginLeft);
    const double height = kMarginTop + rows * (kChartHeight + kGap + kMarginTop);
    std::ofstream svg(path);
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" font-family=\"sans-serif\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    for (size_t i = 0; i < figures.size(); ++i) {
        const double left = kMarginLeft + (i % kColumns) * (kChartWidth + kMarginLeft);
        const double top = kMarginTop + (i / kColumns) * (kChartHeight + kGap + kMarginTop);
        Chart(svg, samples, figures[i], left, top);
    }
    svg << "</svg>\n";
    // A failed open leaves the stream failed through the later writes, so one check here covers
    // it.
    return static_cast<bool>(svg);
}

}  // namespace soak
