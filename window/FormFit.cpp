/*
 * Computes the main form's control places once the translated texts are measured, and mirrors them
 * for right-to-left languages. TFit widens controls to their needs while recording in growth_ the
 * largest overflow past any parent, then Grow adds that one amount to the form and to every
 * spanning control. MirroredPlaces flips each control the fit knows within its parent's fitted
 * width.
 */
#include "window/FormFit.h"

#include <algorithm>

#include "i18n/TranslateText.h"
#include "window/TimeRemaining.h"

namespace orvella {

// Where each control the fit knows sits, as designed; "" is the form.
const std::map<std::string, std::string>& FitParents() {
    static const std::map<std::string, std::string> parents = {
        {"Panel1", ""},           {"Panel7", ""},          {"Panel9", ""},          {"PageControl1", ""},
        {"sbMain", ""},           {"imgAppIcon", "Panel1"}, {"Label1", "Panel1"},   {"Label13", "Panel1"},
        {"cbb1", "Panel1"},       {"Label9", "TabSheet1"}, {"cbbRecoverDrive", "TabSheet1"},
        {"btnRecover", "TabSheet1"}, {"chkShutdown", "TabSheet1"}, {"pnl2", "TabSheet1"}, {"btn2", "TabSheet1"},
        {"pnl4", "pnl2"},         {"Label6", "pnl4"},      {"Label3", "pnl4"},      {"Label5", "pnl4"},
        {"pnl3", "pnl2"},         {"lblRestoredCount", "pnl3"}, {"lblElapsedTime", "pnl3"}, {"lblStatus", "pnl3"},
        {"GroupBox1", "TabSheet2"}, {"chkCam", "GroupBox1"}, {"chkApp", "GroupBox1"}, {"grpSort", "TabSheet2"}, {"chkDeep", "TabSheet2"},
        {"chkOtherKinds", "TabSheet2"},
        {"Label2", "TabSheet5"},  {"lblVersion", "TabSheet5"}, {"Label8", "TabSheet5"}, {"lbl3", "TabSheet5"},
    };
    return parents;
}

namespace {

// The controls that span the window and so take all it grows by.
constexpr const char* kSpanning[] = {"Panel1", "Panel7", "Panel9", "PageControl1", "sbMain",
                                     "Label9", "GroupBox1", "grpSort"};

class TFit {
public:
    TFit(const TPlaces& designed, const TTextNeeds& needs) : designed_(designed), needs_(needs), places_(designed) {}

    // Each step only raises growth_ to the largest overflow seen so far, so Grow, which applies
    // it, has to run last.
    TFittedForm Run() {
        FitHeader();
        FitRecoverTab();
        FitStatusBlock();
        for (const char* name : {"chkCam", "chkApp", "chkDeep", "chkOtherKinds"}) Widen(name);
        for (const char* name : {"GroupBox1", "grpSort", "Label2", "lblVersion", "Label8"}) Widen(name);
        Grow();
        return {places_, Place("frmMain").Width, Place("frmMain").Height};
    }

private:
    int Need(const std::string& name) const {
        const auto found = needs_.find(name);
        return found != needs_.end() ? found->second : 0;
    }
    TPlace& Place(const std::string& name) { return places_[name]; }
    const TPlace& Designed(const std::string& name) const {
        static const TPlace none;
        const auto found = designed_.find(name);
        return found != designed_.end() ? found->second : none;
    }
    int ParentWidth(const std::string& name) const {
        const auto found = FitParents().find(name);
        const std::string parent = found != FitParents().end() ? found->second : "";
        if (parent.empty()) return Designed("frmMain").Width;
        if (parent.rfind("TabSheet", 0) == 0) return Designed("PageControl1").Width - kSheetInset;
        return Designed(parent).Width;
    }
    // How far the control reaches past the room its parent gives it: the
    // window grows by at least that much.
    void CountOverflow(const std::string& name) {
        // The room is the parent's width less kFitMargin, but never less than the designed right
        // edge. With a parent of 400, a margin of 8 and a designed right edge of 380, a fitted
        // right edge of 420 gives room 392 and growth of at least 28.
        const int room = std::max(Designed(name).Right(), ParentWidth(name) - kFitMargin);
        growth_ = std::max(growth_, Place(name).Right() - room);
    }
    void Widen(const std::string& name) {
        Place(name).Width = std::max(Designed(name).Width, Need(name));
        CountOverflow(name);
    }

    // The tagline may widen up to the language selector, then pushes it
    // right; the selector keeps its distance from the window's edge.
    void FitHeader() {
        TPlace& tagline = Place("Label13");
        tagline.Width = std::max(Designed("Label13").Width, Need("Label13"));
        // With the tagline widened to end at 310, a margin of 8 and the selector designed at 300,
        // the selector must start at 318, so growth is at least 18.
        const int selectorLeft = std::max(Designed("cbb1").Left, tagline.Right() + kFitMargin);
        growth_ = std::max(growth_, selectorLeft - Designed("cbb1").Left);
    }

    void FitRecoverTab() { Widen("chkShutdown"); }

    // The captions' column (pnl4) takes the widest caption; the values'
    // column (pnl3) follows it, its numbers and times as wide as the widest
    // time text, the status line the rest of the block.
    void FitStatusBlock() {
        const int captions = std::max({Need("Label6"), Need("Label3"), Need("Label5")});
        TPlace& names = Place("pnl4");
        names.Width = std::max(Designed("pnl4").Width, captions + Designed("Label6").Left);
        for (const char* label : {"Label6", "Label3", "Label5"}) Place(label).Width = names.Width - Place(label).Left;

        // Both value labels take the widest of the designed width and the two measured texts, so
        // their columns line up.
        const int times = std::max({Designed("lblElapsedTime").Width, Need("lblElapsedTime"), Need("lblRestoredCount")});
        for (const char* label : {"lblRestoredCount", "lblElapsedTime"}) Place(label).Width = times;
        TPlace& values = Place("pnl3");
        // pnl3 starts where pnl4 ends, and pnl2 widens to hold it; only pnl2's overflow is
        // counted, since the inner panels sit within it.
        values.Left = names.Width;
        values.Width = std::max(Designed("pnl3").Width, times);
        Place("lblStatus").Width = values.Width;
        Place("pnl2").Width = std::max(Designed("pnl2").Width, values.Right());
        CountOverflow("pnl2");
    }

    void Grow() {
        // Negative growth is clamped, so the form never shrinks below its design, and the selector
        // moves right by the same amount to keep its distance from the edge.
        const int growth = std::max(growth_, 0);
        Place("frmMain").Width += growth;
        for (const char* name : kSpanning) Place(name).Width += growth;
        Place("cbb1").Left += growth;
    }

    const TPlaces& designed_;
    const TTextNeeds& needs_;
    TPlaces places_;
    int growth_ = 0;
};

}  // namespace

TFittedForm FitForm(const TPlaces& designed, const TTextNeeds& needs) { return TFit(designed, needs).Run(); }

// A control at 10 with width 50 in a parent 300 wide lands at 300 - 60 = 240.
TPlace Mirrored(const TPlace& place, int parentWidth) {
    TPlace mirrored = place;
    mirrored.Left = parentWidth - place.Right();
    return mirrored;
}

TPlaces MirroredPlaces(const TFittedForm& form) {
    TPlaces mirrored;
    for (const auto& [name, place] : form.Places) {
        if (name == "frmMain") {
            mirrored[name] = place;
            continue;
        }
        const auto parent = FitParents().find(name);
        if (parent == FitParents().end()) {
            mirrored[name] = place;  // not one the fit knows: the form places it itself
            continue;
        }
        // Uses fitted parent widths, whereas the fit's ParentWidth uses designed ones.
        int width = form.Width;
        if (parent->second.rfind("TabSheet", 0) == 0)
            width = form.Places.at("PageControl1").Width - kSheetInset;
        else if (!parent->second.empty())
            width = form.Places.at(parent->second).Width;
        mirrored[name] = Mirrored(place, width);
    }
    return mirrored;
}

// The widest texts a time field may show: the estimating message and 359999 seconds, that is 99
// hours, 59 minutes and 59 seconds.
std::vector<std::string> TimeFieldSamples() {
    return {TranslateText("Estimating..."), FormatTimeRemaining(99 * 3600 + 59 * 60 + 59)};
}

}  // namespace orvella
