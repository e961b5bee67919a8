/*
 * Keeps the main window's designed layout as two fixed tables, each built once on the first call
 * of its function and handed out by reference for the rest of the run. A record names its parent
 * by the Name of an earlier record, so whoever creates the controls in table order finds each
 * parent already made; a nullptr parent puts the control on the form. The layout fills the client
 * area exactly, as the numbers traced below show.
 */
#include "winapp/FormLayout.h"

namespace orvella {

namespace {

using K = TControlKind;

}  // namespace

// Fields follow TDesignedControl: name, kind, parent, left, top, width, height, caption, hint,
// visible, enabled, label alignment, word wrap. Tab sheets carry a zero place and size, since
// their area is the page control's display area. pnl2 and btn2 start hidden, and btnRecover starts
// disabled.
const std::vector<TDesignedControl>& DesignedControls() {
    // Vertically the rows add up to kFormHeight: the header panel covers 0 to 41, two one-pixel
    // panels lie at 41 and 42, the page control runs from 49 to 49 + 384 = 433, and the status bar
    // from 433 to 433 + 25 = 458. The progress bar, at top 437 and 17 high, sits inside the status
    // bar's rows. Inside pnl2, pnl4 and pnl3 split its width as 160 + 431 = 591.
    static const std::vector<TDesignedControl> controls = {
        {"Panel1", K::ckPanel, nullptr, 0, 0, 719, 41, "", "", true, true, laLeft, false},
        {"imgAppIcon", K::ckImage, "Panel1", 8, 8, 32, 32, "", "", true, true, laLeft, false},
        {"Label1", K::ckLabel, "Panel1", 46, 0, 200, 24, "Orvella", "", true, true, laLeft, false},
        {"Label13", K::ckLabel, "Panel1", 47, 24, 300, 14, "Get lost pictures back.", "", true, true, laLeft, false},
        {"cbb1", K::ckComboBox, "Panel1", 538, 5, 177, 30, "", "", true, true, laLeft, false},
        {"Panel7", K::ckPanel, nullptr, 0, 41, 719, 1, "", "", true, true, laLeft, false},
        {"Panel9", K::ckPanel, nullptr, 0, 42, 719, 1, "", "", true, true, laLeft, false},
        {"PageControl1", K::ckPageControl, nullptr, 4, 49, 712, 384, "", "", true, true, laLeft, false},
        {"TabSheet1", K::ckTabSheet, "PageControl1", 0, 0, 0, 0, "Recover", "", true, true, laLeft, false},
        {"Label9", K::ckLabel, "TabSheet1", 3, 18, 693, 49, "Select the Drive where your Pictures where lost:", "",
         true, true, laBottom, true},
        {"cbbRecoverDrive", K::ckComboBox, "TabSheet1", 3, 71, 336, 30, "", "Select a drive to recover", true, true,
         laLeft, false},
        {"btnRecover", K::ckButton, "TabSheet1", 345, 70, 152, 37, "Find my Pictures", "Start recovery", true, false,
         laLeft, false},
        {"chkShutdown", K::ckCheckBox, "TabSheet1", 345, 111, 351, 47, "Turn off computer when finished",
         "Turns off the PC when Orvella finished recovering your pictures...", true, true, laLeft, true},
        {"pnl2", K::ckPanel, "TabSheet1", 2, 131, 591, 97, "", "", false, true, laLeft, false},
        {"pnl4", K::ckPanel, "pnl2", 0, 0, 160, 97, "", "", true, true, laLeft, false},
        {"Label6", K::ckLabel, "pnl4", 1, 8, 159, 24, "Pictures restored:", "", true, true, laLeft, false},
        {"Label3", K::ckLabel, "pnl4", 1, 36, 159, 24, "Time remaining:", "", true, true, laLeft, false},
        {"Label5", K::ckLabel, "pnl4", 1, 64, 159, 24, "Status:", "", true, true, laLeft, false},
        {"pnl3", K::ckPanel, "pnl2", 160, 0, 431, 97, "", "", true, true, laLeft, false},
        {"lblRestoredCount", K::ckLabel, "pnl3", 0, 8, 140, 24, "", "", true, true, laRight, false},
        {"lblElapsedTime", K::ckLabel, "pnl3", 0, 36, 140, 24, "", "", true, true, laRight, false},
        {"lblStatus", K::ckLabel, "pnl3", 0, 64, 431, 24, "", "", true, true, laLeft, false},
        {"btn2", K::ckButton, "TabSheet1", 600, 300, 75, 25, "", "", false, true, laLeft, false},
        {"TabSheet2", K::ckTabSheet, "PageControl1", 0, 0, 0, 0, "Settings", "", true, true, laLeft, false},
        {"GroupBox1", K::ckGroupBox, "TabSheet2", 3, 56, 692, 112, "Only recover pictures made by:", "", true, true,
         laLeft, false},
        {"chkCam", K::ckCheckBox, "GroupBox1", 16, 32, 660, 28, "a Cam / Phone",
         "Only recover pictures, created by a Digicam", true, true, laLeft, false},
        {"chkApp", K::ckCheckBox, "GroupBox1", 16, 68, 660, 28, "a Graphic Software",
         "Only recover pictures, created or edited by a editing software", true, true, laLeft, false},
        {"grpSort", K::ckRadioGroup, "TabSheet2", 3, 173, 692, 129, "Sort pictures into folders:", "", true, true,
         laLeft, false},
        {"chkDeep", K::ckCheckBox, "TabSheet2", 19, 310, 660, 28, "Thorough search: put together pictures stored in pieces (slower)",
         "Checks every picture by decoding it, puts pictures stored in pieces back together and saves cut-off pictures in the Partial folder",
         true, true, laLeft, false},
        {"chkOtherKinds", K::ckCheckBox, "TabSheet2", 19, 18, 660, 28, "Also find camera RAW and HEIC pictures",
         "Also looks for the RAW files of cameras (CR2, CR3, NEF, ARW, DNG, ORF, RW2, PEF, RAF) and the HEIC pictures of phones",
         true, true, laLeft, false},
        {"TabSheet5", K::ckTabSheet, "PageControl1", 0, 0, 0, 0, "About", "", true, true, laLeft, false},
        {"Label2", K::ckLabel, "TabSheet5", 32, 23, 300, 18, "Orvella", "", true, true, laLeft, false},
        {"lblVersion", K::ckLabel, "TabSheet5", 32, 39, 400, 22, "Version", "", true, true, laLeft, false},
        {"Label8", K::ckLabel, "TabSheet5", 32, 71, 660, 20,
         "Orvella only reads the drive it scans and never writes to it.", "", true, true, laLeft, false},
        {"lbl3", K::ckLabel, "TabSheet5", 32, 90, 400, 22, "", "Click to visit our website", true, true, laLeft, false},
        {"sbMain", K::ckStatusBar, nullptr, 0, 433, 719, 25, "Ready!", "", true, true, laLeft, false},
        {"pbMainProgress", K::ckProgressBar, nullptr, 8, 437, 99, 17, "", "", true, true, laLeft, false},
    };
    return controls;
}

// The radio group's item texts in display order; kDesignedSortIndex, 2, selects "Sort by Month".
const std::vector<const char*>& DesignedSortItems() {
    // A static local like the table above, so the pointers in it stay valid for the whole run.
    static const std::vector<const char*> items = {"Don't sort", "Sort by Day", "Sort by Month", "Sort by Year"};
    return items;
}

}  // namespace orvella
