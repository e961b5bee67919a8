#pragma once
// The main window fitted to a language's texts. Both forms are drawn for
// English; a longer text widens its control inside the room the design
// leaves, pushes the control beside it along, and where even that is not
// enough the whole window grows wider. A right-to-left language mirrors
// every place inside its parent. Each form measures its texts in its own
// font; the rule of where things go is this one.

#include <map>
#include <string>
#include <vector>

namespace orvella {

struct TPlace {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int Right() const { return Left + Width; }
    bool operator==(const TPlace&) const = default;
};

// Places by control name, relative to the parent as designed (a tab sheet's
// children to the page control's display area).
using TPlaces = std::map<std::string, TPlace>;
// The width in pixels each control's text needs, padding and check mark
// included, as the form measured it. A control without an entry keeps its width.
using TTextNeeds = std::map<std::string, int>;

struct TFittedForm {
    TPlaces Places;  // every designed place, fitted
    int Width = 0, Height = 0;
};

// The display area of the page control is this much narrower than the control.
inline constexpr int kSheetInset = 4;
// What a widened control keeps free towards its parent's edge.
inline constexpr int kFitMargin = 4;

// The designed places (the form's own size among them under "frmMain")
// fitted to needs. English fits the design, so it keeps every place.
TFittedForm FitForm(const TPlaces& designed, const TTextNeeds& needs);

// The controls the fit places, each with its parent as designed ("" for the form).
const std::map<std::string, std::string>& FitParents();

// The place mirrored inside a parent of that width.
TPlace Mirrored(const TPlace& place, int parentWidth);

// The fitted places for a right-to-left language: each mirrored inside its
// fitted parent (a tab sheet's children inside the page's display area).
TPlaces MirroredPlaces(const TFittedForm& form);

// The widest texts the time field shows in the active language: the
// estimate's wait and 99 hours.
std::vector<std::string> TimeFieldSamples();

}  // namespace orvella
