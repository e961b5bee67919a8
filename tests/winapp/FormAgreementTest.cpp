// The two forms of the main window, read as data: the Qt form's
// app/uMainForm.ui and the native form's control table (winapp/FormLayout).
// A control renamed, moved, resized, retitled or given another kind in one
// of them only is a window that differs between the systems; both are
// designed as one, so they must say the same wherever both say something.
// Runs on Linux, where the native form itself is not built.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/FileContents.h"
#include "winapp/FormLayout.h"

using namespace orvella;

namespace {

// Just enough XML for what Qt Designer writes: elements, attributes, text,
// the five named entities and numeric ones, comments and the prolog.
struct TXmlElement {
    std::string Name;
    std::map<std::string, std::string> Attributes;
    // This holds all the element's own character data, decoded and joined, including whitespace
    // between child elements; it is not trimmed.
    std::string Text;
    std::vector<TXmlElement> Children;

    // Returns the first child with that name, or nullptr; later children of the same name are not
    // reachable this way.
    const TXmlElement* Child(const std::string& name) const {
        for (const TXmlElement& child : Children)
            if (child.Name == name) return &child;
        return nullptr;
    }
    // A missing child gives an empty string, which stoi in Geometry rejects by throwing.
    std::string ChildText(const std::string& name) const {
        const TXmlElement* child = Child(name);
        return child != nullptr ? child->Text : "";
    }
};

// This is a recursive-descent reader over one string with a single cursor, at_. Each method starts
// at at_ and leaves it just past what it consumed. Malformed input throws std::runtime_error with
// the offset where reading stopped.
class TXmlReader {
public:
    explicit TXmlReader(std::string text) : text_(std::move(text)) {}

    // Skips prolog, comments and declarations before the root and returns the first element; text
    // after the root is never read.
    TXmlElement Document() {
        for (;;) {
            at_ = text_.find('<', at_);
            if (at_ == std::string::npos) Fail("no root element");
            // SkipMarkup returns false on an ordinary tag, leaving at_ on its '<' for Element.
            if (!SkipMarkup()) return Element();
        }
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error("uMainForm.ui: " + what + " at offset " + std::to_string(at_));
    }
    // compare covers only what remains of the text, so a prefix that would run past the end is
    // simply not a match.
    bool StartsWith(const char* prefix) const { return text_.compare(at_, std::strlen(prefix), prefix) == 0; }
    void SkipPast(const char* end) {
        const size_t found = text_.find(end, at_);
        if (found == std::string::npos) Fail(std::string("no ") + end);
        at_ = found + std::strlen(end);
    }
    // Steps over a comment, a declaration or a processing instruction at at_.
    bool SkipMarkup() {
        // The comment test comes before the plain "<!" test because a comment may hold '>' before
        // its "-->".
        if (StartsWith("<!--")) SkipPast("-->");
        else if (StartsWith("<?")) SkipPast("?>");
        else if (StartsWith("<!")) SkipPast(">");
        else return false;
        return true;
    }
    void SkipSpace() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    // A name ends at whitespace, '=', '/' or '>', so tag and attribute names stop before the
    // syntax that follows them; an empty name fails.
    std::string Name() {
        const size_t start = at_;
        while (at_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[at_])) &&
               std::string("=/>").find(text_[at_]) == std::string::npos)
            ++at_;
        if (at_ == start) Fail("a name expected");
        return text_.substr(start, at_ - start);
    }
    // Replaces the five named entities and numeric ones, in decimal or in hex after 'x'. For
    // example, "&#x41;" yields 'A'. An '&' without ';' or an unknown name fails, and bad digits
    // make stoul throw.
    std::string Decoded(const std::string& raw) const {
        std::string out;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                out += raw[i];
                continue;
            }
            const size_t end = raw.find(';', i);
            if (end == std::string::npos) Fail("an unended entity");
            const std::string entity = raw.substr(i + 1, end - i - 1);
            static const std::map<std::string, std::string> named = {
                {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
            if (named.count(entity)) {
                out += named.at(entity);
            } else if (entity.size() > 1 && entity[0] == '#') {
                const bool hex = entity[1] == 'x';
                AppendUtf8(out, static_cast<uint32_t>(std::stoul(entity.substr(hex ? 2 : 1), nullptr, hex ? 16 : 10)));
            } else {
                Fail("an unknown entity &" + entity + ";");
            }
            // Jumps to the ';'; the loop's ++i then moves past it.
            i = end;
        }
        return out;
    }
    // Chooses one to four bytes by range. For example, 0xE9 is below 0x800, giving 0xC3 then 0xA9.
    static void AppendUtf8(std::string& out, uint32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // The element whose start tag begins at at_, with all it holds.
    TXmlElement Element() {
        // Steps over the '<' the caller left at at_.
        ++at_;
        TXmlElement element;
        element.Name = Name();
        for (;;) {
            SkipSpace();
            // A self-closing tag ends the element with no text and no children.
            if (StartsWith("/>")) {
                at_ += 2;
                return element;
            }
            if (StartsWith(">")) break;
            const std::string attribute = Name();
            SkipSpace();
            if (!StartsWith("=")) Fail("= expected");
            ++at_;
            SkipSpace();
            const char quote = at_ < text_.size() ? text_[at_] : '\0';
            if (quote != '"' && quote != '\'') Fail("a quoted value expected");
            // The value runs to the next quote of the same kind, so the other kind may appear
            // inside it.
            const size_t end = text_.find(quote, at_ + 1);
            if (end == std::string::npos) Fail("an unended value");
            element.Attributes[attribute] = Decoded(text_.substr(at_ + 1, end - at_ - 1));
            at_ = end + 1;
        }
        // Steps over the '>' that closes the start tag.
        ++at_;
        for (;;) {
            const size_t tag = text_.find('<', at_);
            if (tag == std::string::npos) Fail("</" + element.Name + "> missing");
            // Text before each child and before the end tag is appended, so Text joins all the
            // element's own character data.
            element.Text += Decoded(text_.substr(at_, tag - at_));
            at_ = tag;
            if (StartsWith("</")) {
                at_ += 2;
                // The end tag must match the open element's name exactly, case included.
                if (Name() != element.Name) Fail("</" + element.Name + "> expected");
                SkipPast(">");
                return element;
            }
            // Comments and declarations inside an element are skipped; any other '<' opens a
            // child, read recursively.
            if (!SkipMarkup()) element.Children.push_back(Element());
        }
    }

    std::string text_;
    size_t at_ = 0;
};

struct TRect {
    int Left, Top, Width, Height;
    bool operator==(const TRect&) const = default;
};

// gtest uses this to print rectangles that differ.
std::ostream& operator<<(std::ostream& out, const TRect& r) {
    return out << "(" << r.Left << ", " << r.Top << ", " << r.Width << " x " << r.Height << ")";
}

// A widget of the .ui file with what the comparison needs of it.
struct TUiWidget {
    // Points into the owning TUiForm's document, so a widget is only usable while that form lives.
    const TXmlElement* Element;
    std::string Parent;  // empty for the form
    // The parent's class attribute, which Kind uses to recognise pages of a QTabWidget.
    std::string ParentClass;

    std::string Class() const { return Element->Attributes.at("class"); }
    // The value element of a property, or nullptr where the form leaves it at Qt's default.
    const TXmlElement* Property(const std::string& name) const {
        for (const TXmlElement& child : Element->Children)
            if (child.Name == "property" && child.Attributes.at("name") == name && !child.Children.empty())
                return &child.Children.front();
        return nullptr;
    }
    std::optional<std::string> Text(const std::string& property) const {
        const TXmlElement* value = Property(property);
        if (value == nullptr) return std::nullopt;
        return value->Text;
    }
    // Only the exact text "true" counts as set; an absent property gives the default the caller
    // passes.
    bool Flag(const std::string& property, bool qtDefault) const {
        const TXmlElement* value = Property(property);
        return value == nullptr ? qtDefault : value->Text == "true";
    }
    // stoi throws when any of x, y, width or height is missing.
    std::optional<TRect> Geometry() const {
        const TXmlElement* rect = Property("geometry");
        if (rect == nullptr) return std::nullopt;
        return TRect{std::stoi(rect->ChildText("x")), std::stoi(rect->ChildText("y")), std::stoi(rect->ChildText("width")),
                     std::stoi(rect->ChildText("height"))};
    }
    // A tab page's title is an attribute of the page, not a property.
    std::optional<std::string> Title() const {
        for (const TXmlElement& child : Element->Children)
            if (child.Name == "attribute" && child.Attributes.at("name") == "title" && !child.Children.empty())
                return child.Children.front().Text;
        // Falls back to a "title" property, the place where a group box keeps its title.
        return Text("title");
    }
    // The kind the Qt form gives the widget at run time (app/QtControl.cpp):
    // a designed kind first, then the widget's class, then its place.
    TControlKind Kind() const {
        // Only RadioGroup and Image are recognised here. A class missing from the map, such as
        // QWidget, then becomes ckForm without a parent, ckTabSheet under a QTabWidget, and
        // ckPanel otherwise.
        const std::optional<std::string> designed = Text("controlKind");
        if (designed == "RadioGroup") return TControlKind::ckRadioGroup;
        if (designed == "Image") return TControlKind::ckImage;
        static const std::map<std::string, TControlKind> byClass = {
            {"QCheckBox", TControlKind::ckCheckBox},      {"QPushButton", TControlKind::ckButton},
            {"QComboBox", TControlKind::ckComboBox},      {"QGroupBox", TControlKind::ckGroupBox},
            {"QTabWidget", TControlKind::ckPageControl},  {"QStatusBar", TControlKind::ckStatusBar},
            {"QProgressBar", TControlKind::ckProgressBar}, {"QLabel", TControlKind::ckLabel},
        };
        if (byClass.count(Class())) return byClass.at(Class());
        if (Parent.empty()) return TControlKind::ckForm;
        if (ParentClass == "QTabWidget") return TControlKind::ckTabSheet;
        return TControlKind::ckPanel;
    }
};

// The .ui file read once for all the tests; its widgets point into the document.
class TUiForm {
public:
    // document_ is declared first, so it is fully parsed before formName_ and widgets_ are filled
    // from it. The form is the first widget element directly under the root.
    explicit TUiForm(const std::string& path) : document_(TXmlReader(test::ReadAll(path)).Document()) {
        const TXmlElement* form = document_.Child("widget");
        if (form == nullptr) throw std::runtime_error(path + " holds no form");
        formName_ = form->Attributes.at("name");
        Collect(*form, nullptr);
    }
    // Each TUiWidget points into document_, so a copy's widgets would still point into the
    // source's document.
    TUiForm(const TUiForm&) = delete;
    TUiForm& operator=(const TUiForm&) = delete;

    const std::map<std::string, TUiWidget>& Widgets() const { return widgets_; }
    const TUiWidget& Form() const { return widgets_.at(formName_); }

private:
    // Records each widget under its name with its parent's name and class, then recurses only into
    // children named widget; a repeated name overwrites the earlier entry.
    void Collect(const TXmlElement& element, const TXmlElement* parent) {
        widgets_[element.Attributes.at("name")] = TUiWidget{&element, parent != nullptr ? parent->Attributes.at("name") : "",
                                                            parent != nullptr ? parent->Attributes.at("class") : ""};
        for (const TXmlElement& child : element.Children)
            if (child.Name == "widget") Collect(child, &element);
    }

    TXmlElement document_;
    std::string formName_;
    std::map<std::string, TUiWidget> widgets_;
};

const TUiForm& QtForm() {
    // The form is parsed on first use and shared by every test; if construction throws, the next
    // call tries again.
    static const TUiForm form(ORVELLA_FORM_UI);
    return form;
}

struct FormAgreement : ::testing::Test {
    // A parse failure becomes a failed assertion in each test instead of an exception escaping the
    // fixture.
    void SetUp() override { ASSERT_NO_THROW(QtForm()); }
    static const std::map<std::string, TUiWidget>& Widgets() { return QtForm().Widgets(); }
    static bool InUi(const std::string& name) { return Widgets().count(name) != 0; }
    static const TUiWidget& Ui(const std::string& name) { return Widgets().at(name); }
    static const TUiWidget& Form() { return QtForm().Form(); }
};

// Qt sizes a font in points; the native form in pixels, at 96 dots per inch.
int PixelsOfPoints(const std::string& points) { return static_cast<int>(std::lround(std::stod(points) * 96 / 72)); }

}  // namespace

// Compares the sets of child names both ways, so each message lists exactly what one side lacks;
// the top widget is left out because the table holds only controls. Each shared control must then
// agree on kind and parent.
TEST_F(FormAgreement, BothHoldTheSameControlsOfTheSameKindsUnderTheSameParents) {
    std::set<std::string> inTable, inUi;
    for (const TDesignedControl& c : DesignedControls()) inTable.insert(c.Name);
    for (const auto& [name, widget] : Widgets())
        if (!widget.Parent.empty()) inUi.insert(name);
    std::vector<std::string> onlyInTable, onlyInUi;
    // set_difference needs sorted ranges, which std::set provides.
    std::set_difference(inTable.begin(), inTable.end(), inUi.begin(), inUi.end(), std::back_inserter(onlyInTable));
    std::set_difference(inUi.begin(), inUi.end(), inTable.begin(), inTable.end(), std::back_inserter(onlyInUi));
    EXPECT_EQ(onlyInTable, std::vector<std::string>()) << "named in the native form's table only";
    EXPECT_EQ(onlyInUi, std::vector<std::string>()) << "named in the .ui only";

    for (const TDesignedControl& c : DesignedControls()) {
        if (!InUi(c.Name)) continue;
        const TUiWidget& ui = Ui(c.Name);
        EXPECT_EQ(static_cast<int>(ui.Kind()), static_cast<int>(c.Kind)) << c.Name << " is a " << ui.Class() << " in the .ui";
        // A null parent in the table stands for the form, named by the .ui's top widget.
        const std::string tableParent = c.Parent != nullptr ? c.Parent : Form().Element->Attributes.at("name");
        EXPECT_EQ(ui.Parent, tableParent) << c.Name;
    }
    EXPECT_EQ(Form().Kind(), TControlKind::ckForm);
}

TEST_F(FormAgreement, PlacesAndSizesAreTheSame) {
    int compared = 0;
    for (const TDesignedControl& c : DesignedControls()) {
        if (!InUi(c.Name)) continue;
        const std::optional<TRect> designed = Ui(c.Name).Geometry();
        if (!designed) continue;  // a tab page takes the page control's display area
        EXPECT_EQ(*designed, (TRect{c.Left, c.Top, c.Width, c.Height})) << c.Name << ": .ui, then the table";
        ++compared;
    }
    // The lower bound keeps the loop from passing merely because few widgets had a geometry to
    // compare.
    EXPECT_GE(compared, 30) << "the .ui gives places for all but the tab pages";
    // The form must sit at the origin with the native form's size.
    EXPECT_EQ(Form().Geometry(), (TRect{0, 0, kFormWidth, kFormHeight}));
    ASSERT_TRUE(Ui("sbMain").Geometry());
    EXPECT_EQ(Ui("sbMain").Geometry()->Height, kStatusBarHeight);
}

TEST_F(FormAgreement, TextsHintsAndStatesAreTheSameWhereTheQtFormStatesThem) {
    for (const TDesignedControl& c : DesignedControls()) {
        if (!InUi(c.Name)) continue;
        const TUiWidget& ui = Ui(c.Name);
        // These kinds keep their caption as a title; all others keep it in the text property.
        const bool titled = c.Kind == TControlKind::ckTabSheet || c.Kind == TControlKind::ckGroupBox ||
                            c.Kind == TControlKind::ckRadioGroup;
        // An empty optional means the .ui leaves the property at Qt's default, and then nothing is
        // compared.
        if (const std::optional<std::string> caption = titled ? ui.Title() : ui.Text("text")) {
            EXPECT_EQ(*caption, c.Caption) << c.Name;
        }
        if (const std::optional<std::string> hint = ui.Text("toolTip")) {
            EXPECT_EQ(*hint, c.Hint) << c.Name;
        }
        // Visibility and enablement are always compared, with Qt's default of true where the .ui
        // is silent.
        EXPECT_EQ(ui.Flag("visible", true), c.Visible) << c.Name;
        EXPECT_EQ(ui.Flag("enabled", true), c.Enabled) << c.Name;
        if (c.Kind == TControlKind::ckLabel) {
            EXPECT_EQ(ui.Flag("wordWrap", false), c.WordWrap) << c.Name;
            const std::string alignment = ui.Text("alignment").value_or("");
            // AlignRight wins when both flags appear; any other alignment, including none, counts
            // as left.
            const TLabelAlign align = alignment.find("AlignRight") != std::string::npos    ? laRight
                                      : alignment.find("AlignBottom") != std::string::npos ? laBottom
                                                                                           : laLeft;
            EXPECT_EQ(static_cast<int>(align), static_cast<int>(c.Align)) << c.Name << ": " << alignment;
        }
    }

    std::vector<std::string> items;
    // Each child of the items value is one entry, compared in order with the designed list.
    if (const TXmlElement* list = Ui("grpSort").Property("items"))
        for (const TXmlElement& item : list->Children) items.push_back(item.Text);
    EXPECT_EQ(items, std::vector<std::string>(DesignedSortItems().begin(), DesignedSortItems().end()));
    // A missing itemIndex gives an empty optional, which equals no string, so the test then fails.
    EXPECT_EQ(Ui("grpSort").Text("itemIndex"), std::to_string(kDesignedSortIndex));

    const TXmlElement* formFont = Form().Property("font");
    const TXmlElement* selectorFont = Ui("cbb1").Property("font");
    ASSERT_TRUE(formFont != nullptr && selectorFont != nullptr);
    // Points become pixels at 96 dots per inch, rounded to the nearest: a pointsize of 9 gives 9 ×
    // 96 / 72 = 12 pixels, and 8 gives 10.67, so 11.
    EXPECT_EQ(PixelsOfPoints(formFont->ChildText("pointsize")), kFormFontPixels);
    EXPECT_EQ(PixelsOfPoints(selectorFont->ChildText("pointsize")), kSelectorFontPixels);
}
