// Contact-sheet layout, rendering and labels.
#include "ContactSheet.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Background.h"
#include "BitmapFont.h"
#include "Interrupts.h"
#include "Presets.h"
#include "Progress.h"

namespace lumivo::cli {
namespace {

constexpr Colour kSheetColour{20, 20, 22};
constexpr host::TextColour kLabelColour{225, 225, 225};

host::BgraCanvas Canvas(Frame& frame) { return {frame.bgra.data(), frame.size.width, frame.size.height}; }

struct Layout {
    int scale = 2;
    int margin = 12;
    int labelHeight = 0; // space above each cell for its time
    int nameWidth = 0;   // space left of each row for the effect's name
    FrameSize cell;
    FrameSize sheet;

    int CellX(int column) const { return nameWidth + margin + column * (cell.width + margin); }
    int CellY(int row) const { return margin + row * (labelHeight + cell.height + margin) + labelHeight; }
};

Layout MakeLayout(const SheetRequest& request) {
    Layout layout;
    layout.cell = FrameSize{request.rows.front().width, request.rows.front().height};
    layout.scale = layout.cell.width >= 200 ? 2 : 1;
    layout.margin = 6 * layout.scale;
    layout.labelHeight = host::kGlyphHeight * layout.scale + layout.margin / 2;
    for (const host::EngineRecipe& row : request.rows)
        layout.nameWidth = std::max(layout.nameWidth, host::TextWidth(PresetName(row.preset), layout.scale));
    layout.nameWidth += layout.margin;
    const int columns = static_cast<int>(request.times.size());
    const int rows = static_cast<int>(request.rows.size());
    layout.sheet.width = layout.CellX(columns);
    layout.sheet.height = layout.margin + rows * (layout.labelHeight + layout.cell.height + layout.margin);
    return layout;
}

void Blit(const Frame& cell, Frame& sheet, int x0, int y0) {
    for (int y = 0; y < cell.size.height; ++y)
        std::memcpy(sheet.Pixel(x0, y0 + y), cell.Pixel(0, y), static_cast<size_t>(cell.size.width) * 4);
}

} // namespace

std::string TimeLabel(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    std::string label = text;
    while (label.back() == '0')
        label.pop_back();
    if (label.back() == '.') label.pop_back();
    return label + "s";
}

Frame RenderContactSheet(const EngineLibrary& library, const SheetRequest& request, bool quiet) {
    const Layout layout = MakeLayout(request);
    Frame sheet(layout.sheet);
    for (size_t i = 0; i < sheet.bgra.size(); i += 4) {
        sheet.bgra[i + 0] = kSheetColour.b;
        sheet.bgra[i + 1] = kSheetColour.g;
        sheet.bgra[i + 2] = kSheetColour.r;
        sheet.bgra[i + 3] = 255;
    }
    const long long cells = static_cast<long long>(request.rows.size() * request.times.size());
    Progress progress("contact sheet", cells, !quiet);
    const auto background = CreateBackground(request.background, layout.cell, request.fps);
    long long done = 0;
    for (size_t row = 0; row < request.rows.size(); ++row) {
        EffectSession session(library, request.rows[row], quiet, request.preroll);
        const int rowY = layout.CellY(static_cast<int>(row));
        // In capitals, as the sheets have always been labelled.
        std::string name(PresetName(request.rows[row].preset));
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        host::DrawText(Canvas(sheet), layout.margin / 2,
                       rowY + (layout.cell.height - host::kGlyphHeight * layout.scale) / 2, name, layout.scale,
                       kLabelColour);
        for (size_t column = 0; column < request.times.size(); ++column) {
            const double t = request.times[column];
            background->Fill(session.Pixels(), t);
            session.Render(t);
            const int x = layout.CellX(static_cast<int>(column));
            Blit(session.Pixels(), sheet, x, rowY);
            host::DrawText(Canvas(sheet), x, rowY - layout.labelHeight, TimeLabel(t), layout.scale, kLabelColour);
            progress.Update(++done);
            StopIfInterrupted("the contact sheet was not written");
        }
    }
    progress.Finish();
    return sheet;
}

} // namespace lumivo::cli
