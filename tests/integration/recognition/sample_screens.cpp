// Renders the recognition sample set: real Qt widgets (dialogs, forms, lists, tables, dark and
// light themes, small and large text, icon-only buttons) grabbed to PNG, each with a JSON file
// of its ground truth: the text lines a reader sees, top to bottom, and the icon-only buttons.
// Usage: orlo_sample_screens OUTPUT_FOLDER [NAME]

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A text is paired with a function rather than a rectangle because positions don't exist while a
// scene is being built: layouts place the widgets only later. The function may return an invalid
// QRect to say that the text can't be seen, and Scene::truth() then leaves it out.
struct Truth {
    QString text;
    std::function<QRect()> rect;  // in the root widget's pixels, asked after layout
};

// Collects what a scene shows while the scene is built.
class Scene {
  public:
    // The root is borrowed and must outlive every call of truth(). The stored functions capture
    // this Scene's address as well as their widgets, so a Scene must stay where it was built: a
    // copied or moved one would hold functions that still point at the old object.
    explicit Scene(QWidget* root) : root_(root) {}

    // Registers a widget whose whole area stands for its text, and hands the same pointer back
    // with its own type so that the call can sit inside an addWidget() or addRow(). The text is
    // taken on trust from the caller and never read back from the widget, so the two must agree.
    template <typename W>
    W* text(W* widget, const QString& shown) {
        // mapTo() needs root_ to be an ancestor of the widget. Helpers create widgets without a
        // parent, so each one must be placed in a layout or page below the root before truth()
        // runs; that also gives it an owner.
        truths_.push_back({shown, [this, widget] {
                               return QRect(widget->mapTo(root_, QPoint(0, 0)), widget->size());
                           }});
        return widget;
    }
    QLabel* label(const QString& shown) { return text(new QLabel(shown), shown); }
    QPushButton* button(const QString& shown) { return text(new QPushButton(shown), shown); }
    QCheckBox* check(const QString& shown, bool on = false) {
        auto* box = text(new QCheckBox(shown), shown);
        box->setChecked(on);
        return box;
    }
    QRadioButton* radio(const QString& shown, bool on = false) {
        auto* button = text(new QRadioButton(shown), shown);
        button->setChecked(on);
        return button;
    }
    // An empty field is created and returned but not registered, since it shows a reader nothing.
    // Its form label still makes a truth line of its own.
    QLineEdit* field(const QString& shown) {
        auto* edit = new QLineEdit(shown);
        // QLineEdit puts the cursor after the text it is given, and a text wider than the field
        // would then be scrolled to its end. Moving the cursor to 0 keeps the beginning in view.
        edit->setCursorPosition(0);
        return shown.isEmpty() ? edit : text(edit, shown);
    }
    // The first item added to an empty combo box becomes the current one, so the box shows this
    // text without a further call.
    QComboBox* combo(const QString& shown) {
        auto* box = new QComboBox;
        box->addItem(shown);
        return text(box, shown);
    }
    // The title can't go through text(): the middle of the whole box lies among its contents, so
    // the title would be sorted in between them. Its rectangle is worked out from the font
    // instead, as a strip along the top edge, 8 pixels in from the left. For a box at y 100 with a
    // font height of 16, the strip runs from 100 to 115 and its centre is 107.
    QGroupBox* group(const QString& title) {
        auto* box = new QGroupBox(title);
        truths_.push_back({title, [this, box] {
                               const QPoint at = box->mapTo(root_, QPoint(0, 0));
                               const int height = box->fontMetrics().height();
                               return QRect(at.x() + 8, at.y(),
                                            box->fontMetrics().horizontalAdvance(box->title()),
                                            height);
                           }});
        return box;
    }
    // The pixmap is drawn at the very size the button shows it, so the icon isn't scaled. The
    // recorded rectangle is that of the whole button, frame and padding included, not just of the
    // drawing.
    QToolButton* iconButton(int shape, int size = 24) {
        auto* button = new QToolButton;
        button->setIcon(icon(shape, size));
        button->setIconSize(QSize(size, size));
        icons_.push_back(
            [this, button] { return QRect(button->mapTo(root_, QPoint(0, 0)), button->size()); });
        return button;
    }
    // A negative row leaves the list without a selection made here; otherwise the row counts from
    // 0. The stored functions keep the row number and look the item up later, so rows must not be
    // added, removed or sorted after this call.
    QListWidget* list(const QStringList& items, int selected = -1) {
        auto* view = new QListWidget;
        view->addItems(items);
        if (selected >= 0) view->setCurrentRow(selected);
        for (int i = 0; i < items.size(); ++i)
            truths_.push_back({items[i], [this, view, i] {
                                   // visualItemRect() answers in the viewport's coordinates, which
                                   // start inside the list's frame and follow its scrolling, so
                                   // the result is mapped from the viewport and not from the list.
                                   const QRect r = view->visualItemRect(view->item(i));
                                   // Only rows wholly inside the viewport count. With a viewport
                                   // 100 pixels high, a row from 90 to 106 is cut off at the
                                   // bottom and gives an invalid rectangle, which keeps its text
                                   // out of the truth. The test covers the sides too, so a row
                                   // wider than the viewport is dropped as well.
                                   if (!view->viewport()->rect().contains(r)) return QRect();
                                   return QRect(view->viewport()->mapTo(root_, r.topLeft()),
                                                r.size());
                               }});
        return view;
    }
    // Each row must have at least as many cells as the header, because the header's length drives
    // the loops and the cells are indexed without a check. Cells beyond that length would be
    // neither shown nor recorded.
    QTableWidget* table(const QStringList& header, const std::vector<QStringList>& rows) {
        auto* view = new QTableWidget(static_cast<int>(rows.size()), header.size());
        view->setHorizontalHeaderLabels(header);
        view->verticalHeader()->hide();
        for (int c = 0; c < header.size(); ++c)
            truths_.push_back({header[c], [this, view, c] {
                                   // The section's position already takes horizontal scrolling
                                   // into account. The rectangle covers the full section and not
                                   // just its caption, so header texts line up with each other by
                                   // a common centre.
                                   auto* h = view->horizontalHeader();
                                   return QRect(
                                       h->mapTo(root_, QPoint(h->sectionViewportPosition(c), 0)),
                                       QSize(h->sectionSize(c), h->height()));
                               }});
        for (int r = 0; r < static_cast<int>(rows.size()); ++r)
            for (int c = 0; c < header.size(); ++c) {
                // The table takes ownership of the item.
                view->setItem(r, c, new QTableWidgetItem(rows[static_cast<std::size_t>(r)][c]));
                truths_.push_back(
                    {rows[static_cast<std::size_t>(r)][c], [this, view, r, c] {
                         // As in list(), the cell is measured in viewport coordinates and dropped
                         // unless it is wholly visible, so a table taller or wider than its space
                         // yields only the cells a reader can see in full.
                         const QRect cell = view->visualRect(view->model()->index(r, c));
                         if (!view->viewport()->rect().contains(cell)) return QRect();
                         return QRect(view->viewport()->mapTo(root_, cell.topLeft()), cell.size());
                     }});
            }
        // This measures the cells, so it has to come after all items are set. Every column then
        // gets 24 pixels more than its contents need: one measured at 60 becomes 84, which keeps
        // neighbouring texts apart.
        view->resizeColumnsToContents();
        for (int c = 0; c < header.size(); ++c) view->setColumnWidth(c, view->columnWidth(c) + 24);
        return view;
    }
    // Needs at least one title. Only the first tab gets real content; the others get blank pages,
    // so every text registered for a page belongs to the tab that is showing. The tab widget
    // becomes the parent of all pages.
    QTabWidget* tabs(const QStringList& titles, QWidget* first) {
        auto* widget = new QTabWidget;
        widget->addTab(first, titles.front());
        for (int i = 1; i < titles.size(); ++i) widget->addTab(new QWidget, titles[i]);
        for (int i = 0; i < titles.size(); ++i)
            truths_.push_back({titles[i], [this, widget, i] {
                                   auto* bar = widget->tabBar();
                                   // Tab rectangles are relative to the tab bar, so they are
                                   // mapped from the bar and not from the tab widget.
                                   const QRect r = bar->tabRect(i);
                                   return QRect(bar->mapTo(root_, r.topLeft()), r.size());
                               }});
        return widget;
    }

    // The ground truth: lines of texts whose middles lie within half a text height, left to
    // right, top to bottom; and the icon-only buttons.
    QJsonObject truth() const {
        // Every rectangle is asked for once, up front, so that sorting and grouping work on fixed
        // numbers instead of mapping coordinates again at each comparison. The widgets must be
        // alive and laid out by now.
        struct Placed {
            QString text;
            QRect rect;
        };
        std::vector<Placed> placed;
        for (const auto& truth : truths_) {
            const QRect rect = truth.rect();
            // Invalid rectangles come from rows and cells that are cut off or scrolled away.
            if (rect.isValid() && !truth.text.isEmpty()) placed.push_back({truth.text, rect});
        }
        // Centres are compared rather than top edges because widgets side by side differ in
        // height: a label 16 pixels high and a button 24 pixels high may share a centre but not a
        // top. The order also matters to the loop below, which looks only at the newest line.
        std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
            return a.rect.center().y() < b.rect.center().y();
        });
        std::vector<std::vector<Placed>> lines;
        for (const auto& item : placed) {
            const int middle = item.rect.center().y();
            // The distance is measured to the first text of the line, not to the last one added,
            // so a line can't creep downwards. With centres 100, 105 and 109, the second joins the
            // first (5 apart), but the third starts a new line (9 apart) although it is only 4
            // from the second. The limit of 6 is in pixels and is the same for every font size.
            if (!lines.empty() && std::abs(lines.back().front().rect.center().y() - middle) <= 6)
                lines.back().push_back(item);
            else
                lines.push_back({item});
        }
        QJsonArray lineArray;
        for (auto& line : lines) {
            // Within a line the vertical order no longer matters: texts whose centres differ by a
            // pixel or two must still read from left to right.
            std::stable_sort(line.begin(), line.end(), [](const Placed& a, const Placed& b) {
                return a.rect.x() < b.rect.x();
            });
            QStringList texts;
            for (const auto& item : line) texts << item.text;
            // Neighbouring widgets become one string, so a form row with the label "User name:"
            // and the field "Margaret Hamilton" gives "User name: Margaret Hamilton". Columns far
            // apart are joined with the same single space.
            lineArray.append(texts.join(' '));
        }
        QJsonArray iconArray;
        // Icons are neither sorted nor filtered: they keep the order in which the scene created
        // them, each as x, y, width and height in the root's pixels.
        for (const auto& icon : icons_) {
            const QRect r = icon();
            iconArray.append(QJsonArray{r.x(), r.y(), r.width(), r.height()});
        }
        return {{"lines", lineArray}, {"icons", iconArray}};
    }

  private:
    // Draws one of six simple figures. The form repeats every 6 shapes and the colours every 4, so
    // a pair of form and colours comes back only after 12. The shape must not be negative, as the
    // remainder would then index outside the colour array.
    static QIcon icon(int shape, int size) {
        QPixmap pixmap(size, size);
        // Without this the pixmap's contents would be undefined; transparency lets the button's
        // own background show through in light and dark themes alike.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colours[] = {QColor(40, 110, 200), QColor(200, 60, 50), QColor(60, 150, 70),
                                  QColor(120, 120, 120)};
        // The stroke grows with the icon: 3.4 pixels at size 24, 2.6 at size 16. The fill is a
        // lighter shade of the next colour in the array, so outline and inside differ.
        painter.setPen(QPen(colours[shape % 4], size / 10.0 + 1));
        painter.setBrush(colours[(shape + 1) % 4].lighter(140));
        // The margin leaves room for the half of the stroke that falls outside the figure. At size
        // 24 it is 3.6 pixels, against 1.7 for half the stroke, and the figure is 16.8 pixels
        // wide.
        const double m = size * 0.15;
        const QRectF area(m, m, size - 2 * m, size - 2 * m);
        switch (shape % 6) {
            case 0:
                painter.drawEllipse(area);
                break;
            case 1: {
                QPainterPath triangle;
                triangle.moveTo(area.center().x(), area.top());
                triangle.lineTo(area.bottomRight());
                triangle.lineTo(area.bottomLeft());
                triangle.closeSubpath();
                painter.drawPath(triangle);
                break;
            }
            case 2:
                painter.drawLine(area.topLeft(), area.bottomRight());
                painter.drawLine(area.topRight(), area.bottomLeft());
                break;
            case 3:
                // Narrows the ellipse by a fifth of the icon size on each side. At size 24 that
                // takes 4.8 pixels off left and right and leaves 7.2 by 16.8, so the line across
                // it sticks out on both sides.
                painter.drawEllipse(area.adjusted(size * 0.2, 0, -size * 0.2, 0));
                painter.drawLine(QPointF(area.left(), area.center().y()),
                                 QPointF(area.right(), area.center().y()));
                break;
            case 4:
                // Angles are in sixteenths of a degree, counted anticlockwise from three o'clock.
                // The pie starts at 30 degrees and covers 300, which leaves a gap of 60 degrees
                // facing right.
                painter.drawPie(area, 30 * 16, 300 * 16);
                break;
            // Reached for a remainder of 5. The circle is drawn last so that it covers the point
            // where the two lines meet.
            default:
                painter.drawLine(QPointF(area.left(), area.bottom()), area.center());
                painter.drawLine(area.center(), QPointF(area.right(), area.top()));
                painter.drawEllipse(area.center(), size * 0.12, size * 0.12);
        }
        return QIcon(pixmap);
    }

    // Not owned; it is the common origin of all recorded rectangles.
    QWidget* root_;
    // Kept in the order of registration, which decides only between texts that tie in the stable
    // sorts of truth().
    std::vector<Truth> truths_;
    std::vector<std::function<QRect()>> icons_;
};

// Each colour is set for all states of a widget at once, so disabled text would look the same as
// enabled text under this palette. The one scene that disables widgets uses the light palette.
// Roles not set here keep what a default palette holds.
QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(45, 45, 48));
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.setColor(QPalette::Base, QColor(30, 30, 32));
    p.setColor(QPalette::AlternateBase, QColor(50, 50, 54));
    p.setColor(QPalette::Text, QColor(225, 225, 225));
    p.setColor(QPalette::Button, QColor(60, 60, 64));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
    return p;
}

// One scene and the conditions it is rendered under. The name is both the base of the output file
// names and what the NAME argument is compared with, so it must be unique: a second scene of the
// same name would overwrite the first one's files. The point size is the font the scene starts
// with, and the size is the root's in pixels.
struct Spec {
    const char* name;
    bool dark;
    int pointSize;
    QSize size;
    std::function<void(Scene&, QWidget*)> build;
};

// The leading stretch takes up the spare width and pushes the widgets to the right, as in a
// dialog's button row. The returned layout has no parent; the widgets get theirs when the caller
// adds the row to a layout installed on a widget.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets, bool stretchFirst = true) {
    auto* layout = new QHBoxLayout;
    if (stretchFirst) layout->addStretch();
    for (auto* widget : widgets) layout->addWidget(widget);
    return layout;
}

// Fills a dialog from exactly twelve strings used by position: 0 to 5 are three pairs of label and
// value, 6 labels an empty field, 7 and 8 are checkboxes (the first ticked) and 9 to 11 are
// buttons. A shorter list would be indexed past its end.
void preferencesDialog(Scene& s, QWidget* root, const QStringList& t) {
    auto* layout = new QVBoxLayout(root);
    auto* form = new QFormLayout;
    // C++ doesn't fix which of the two arguments is evaluated first, so label and field may be
    // registered in either order. That does no harm, because truth() orders by position.
    form->addRow(s.label(t[0]), s.field(t[1]));
    form->addRow(s.label(t[2]), s.field(t[3]));
    form->addRow(s.label(t[4]), s.combo(t[5]));
    form->addRow(s.label(t[6]), s.field(""));
    layout->addLayout(form);
    layout->addWidget(s.check(t[7], true));
    layout->addWidget(s.check(t[8]));
    layout->addStretch();
    layout->addLayout(row({s.button(t[9]), s.button(t[10]), s.button(t[11])}));
}

// Lists the scenes without creating a widget: each build function runs only when main() calls it,
// so a run for one NAME builds that scene alone. The functions capture nothing and work only on
// the Scene and root passed to them.
std::vector<Spec> specs() {
    std::vector<Spec> all;
    all.push_back({"preferences-light", false, 9, {520, 300}, [](Scene& s, QWidget* root) {
                       preferencesDialog(
                           s, root,
                           {"User name:", "Margaret Hamilton",
                            "Email address:", "margaret@example.org", "Language:", "English (UK)",
                            "Password:", "Remember my password", "Check for updates every week",
                            "Help", "Cancel", "Save"});
                   }});
    all.push_back({"preferences-dark", true, 9, {520, 300}, [](Scene& s, QWidget* root) {
                       preferencesDialog(
                           s, root,
                           {"Server address:", "mail.example.com", "Port number:", "993",
                            "Security:", "SSL/TLS", "Token:", "Download messages on start",
                            "Mark junk automatically", "Test", "Close", "Apply"});
                   }});
    all.push_back(
        {"file-list-toolbar", false, 9, {460, 420}, [](Scene& s, QWidget* root) {
             auto* layout = new QVBoxLayout(root);
             auto* tools = new QHBoxLayout;
             // Shapes 0 to 4 at the default size of 24, each a different form.
             for (int i = 0; i < 5; ++i) tools->addWidget(s.iconButton(i));
             tools->addStretch();
             tools->addWidget(s.label("12 items, 3.4 GB free"));
             layout->addLayout(tools);
             layout->addWidget(s.list(
                 {"Annual report 2023.pdf", "Budget draft.xlsx", "holiday-photos",
                  "Invoice #1042.odt", "Meeting notes (March).txt", "presentation_final_v2.pptx",
                  "README.md", "Screenshot from 2024-05-01.png", "Tax return.pdf", "todo.txt"},
                 3));
             layout->addLayout(row({s.button("Open"), s.button("Delete")}));
         }});
    all.push_back({"table-small-light", false, 8, {560, 330}, [](Scene& s, QWidget* root) {
                       auto* layout = new QVBoxLayout(root);
                       layout->addWidget(s.label("Running processes"));
                       layout->addWidget(s.table({"Name", "PID", "CPU", "Memory"},
                                                 {{"firefox-esr", "2143", "12.5%", "812 MB"},
                                                  {"Xorg", "987", "3.1%", "96 MB"},
                                                  {"pulseaudio", "1204", "0.4%", "18 MB"},
                                                  {"orca", "1377", "1.2%", "120 MB"},
                                                  {"thunderbird", "2290", "0.9%", "455 MB"},
                                                  {"gnome-terminal", "1888", "0.2%", "64 MB"},
                                                  {"speech-dispatcher", "1412", "0.1%", "12 MB"},
                                                  {"python3", "3021", "7.8%", "210 MB"}}));
                       layout->addLayout(row({s.button("End Process"), s.button("Refresh")}));
                   }});
    all.push_back({"table-dark", true, 10, {620, 360}, [](Scene& s, QWidget* root) {
                       auto* layout = new QVBoxLayout(root);
                       layout->addWidget(s.label("Recent orders"));
                       layout->addWidget(
                           s.table({"Order", "Customer", "Date", "Total"},
                                   {{"A-1001", "Lena Fischer", "2024-03-02", "$45.90"},
                                    {"A-1002", "Omar Haddad", "2024-03-05", "$120.00"},
                                    {"A-1003", "Chen Wei", "2024-03-07", "$18.25"},
                                    {"A-1004", "Ana Souza", "2024-03-11", "$310.75"},
                                    {"A-1005", "John Smith", "2024-03-12", "$9.99"},
                                    {"A-1006", "Priya Patel", "2024-03-15", "$72.40"}}));
                       layout->addLayout(row({s.button("Export"), s.button("Print")}));
                   }});
    all.push_back(
        {"message-large", false, 14, {560, 220}, [](Scene& s, QWidget* root) {
             auto* layout = new QVBoxLayout(root);
             // The question is split into two labels on purpose of the truth: a label counts as
             // one text with one centre, so a wrapped label would give a single line where a
             // reader sees two.
             layout->addWidget(s.label("Do you want to save the changes"));
             layout->addWidget(s.label("to the document before closing?"));
             layout->addWidget(s.label("Your changes will be lost if you don't save them."));
             layout->addStretch();
             layout->addLayout(row({s.button("Don't Save"), s.button("Cancel"), s.button("Save")}));
         }});
    all.push_back({"tabs-groups", false, 9, {540, 360}, [](Scene& s, QWidget* root) {
                       auto* layout = new QVBoxLayout(root);
                       // The page has no parent yet. The widgets put on it come under the root
                       // only when tabs() takes the page and the tab widget is added to the
                       // layout, which is early enough because positions are asked for later.
                       auto* page = new QWidget;
                       auto* pageLayout = new QVBoxLayout(page);
                       auto* quality = s.group("Print quality");
                       auto* qualityLayout = new QVBoxLayout(quality);
                       // The three buttons share the group box as parent, which makes them
                       // exclusive by default, so just one of them may be passed as on.
                       qualityLayout->addWidget(s.radio("Draft", false));
                       qualityLayout->addWidget(s.radio("Normal", true));
                       qualityLayout->addWidget(s.radio("Best", false));
                       pageLayout->addWidget(quality);
                       auto* paper = s.group("Paper");
                       auto* paperLayout = new QFormLayout(paper);
                       paperLayout->addRow(s.label("Size:"), s.combo("A4 (210 x 297 mm)"));
                       auto* copies = new QSpinBox;
                       copies->setValue(2);
                       // There is no helper for spin boxes, so the box is registered directly. The
                       // text "2" has to be changed together with the value set above.
                       paperLayout->addRow(s.label("Copies:"), s.text(copies, "2"));
                       pageLayout->addWidget(paper);
                       layout->addWidget(s.tabs({"General", "Layout", "Advanced"}, page));
                       layout->addLayout(row({s.button("Print"), s.button("Cancel")}));
                   }});
    all.push_back({"login-large-dark", true, 16, {520, 330}, [](Scene& s, QWidget* root) {
                       auto* layout = new QVBoxLayout(root);
                       layout->addWidget(s.label("Welcome back"));
                       auto* form = new QFormLayout;
                       form->addRow(s.label("Username"), s.field("jdoe"));
                       form->addRow(s.label("Password"), s.field(""));
                       layout->addLayout(form);
                       layout->addWidget(s.check("Keep me signed in", true));
                       layout->addStretch();
                       layout->addLayout(row({s.button("Forgot password?"), s.button("Sign in")}));
                   }});
    all.push_back(
        {"settings-combos", false, 10, {600, 330}, [](Scene& s, QWidget* root) {
             // The two string lists run in parallel and must have the same length. The loop fills
             // grid rows 0 to 4 and the rows below it are fixed numbers, so a sixth setting would
             // need the checkbox and buttons moved down from rows 5 and 6.
             auto* layout = new QGridLayout(root);
             const QStringList names{
                 "Theme:", "Font size:", "Startup page:", "Download folder:", "Time zone:"};
             const QStringList values{"System default", "Medium (12 pt)", "Last session",
                                      "/home/alex/Downloads", "Europe/Berlin (UTC+01:00)"};
             for (int i = 0; i < names.size(); ++i) {
                 layout->addWidget(s.label(names[i]), i, 0);
                 layout->addWidget(s.combo(values[i]), i, 1);
             }
             layout->addWidget(s.check("Show hidden files"), 5, 1);
             layout->addLayout(row({s.button("Reset"), s.button("OK")}), 6, 1);
         }});
    all.push_back({"icon-toolbar-status", false, 9, {640, 260}, [](Scene& s, QWidget* root) {
                       auto* layout = new QVBoxLayout(root);
                       auto* tools = new QHBoxLayout;
                       tools->addWidget(s.button("New"));
                       tools->addWidget(s.button("Open"));
                       // Shapes 2 to 5 at size 20. The two buttons before them carry text and
                       // therefore go into the lines, not into the icons.
                       for (int i = 0; i < 4; ++i) tools->addWidget(s.iconButton(i + 2, 20));
                       tools->addStretch();
                       // This is real text in the field, not a placeholder, so it is registered
                       // like any other value.
                       tools->addWidget(s.field("Search"));
                       layout->addLayout(tools);
                       layout->addWidget(s.label("Chapter 3: The Analytical Engine"));
                       layout->addWidget(s.label("Last edited by Ada on Monday at 10:42"));
                       layout->addStretch();
                       // The stretches spread the labels across the width, yet they stand side by
                       // side with a common centre, so the truth has one line: "Page 4 of 17
                       // Words: 2,318 Zoom 100%".
                       auto* status = new QHBoxLayout;
                       status->addWidget(s.label("Page 4 of 17"));
                       status->addStretch();
                       status->addWidget(s.label("Words: 2,318"));
                       status->addStretch();
                       status->addWidget(s.label("Zoom 100%"));
                       layout->addLayout(status);
                   }});
    all.push_back(
        {"log-tiny", false, 7, {520, 330}, [](Scene& s, QWidget* root) {
             auto* layout = new QVBoxLayout(root);
             layout->addWidget(s.list(
                 {"09:14:02 Connected to server backup-01", "09:14:05 Started incremental backup",
                  "09:15:40 Copied 1,204 files (2.3 GB)", "09:15:41 Skipped 3 locked files",
                  "09:16:10 Verifying archive checksum", "09:17:55 Backup finished without errors",
                  "09:18:00 Next run scheduled for tomorrow", "09:18:01 Disconnected"}));
             layout->addLayout(row({s.button("Clear log"), s.button("Close")}));
         }});
    all.push_back({"selection-disabled", false, 9, {500, 330}, [](Scene& s, QWidget* root) {
                       auto* layout = new QVBoxLayout(root);
                       layout->addWidget(s.label("Choose a printer"));
                       layout->addWidget(s.list(
                           {"Office LaserJet 400", "Kitchen Inkjet", "Print to PDF", "Fax"}, 1));
                       // Disabled widgets are registered like enabled ones: greyed text can still
                       // be read and belongs in the truth.
                       auto* disabled = s.check("Print on both sides");
                       disabled->setEnabled(false);
                       layout->addWidget(disabled);
                       auto* greyed = s.label("Duplex unit not installed");
                       greyed->setEnabled(false);
                       layout->addWidget(greyed);
                       auto* apply = s.button("Apply");
                       apply->setEnabled(false);
                       layout->addLayout(row({apply, s.button("Print")}));
                   }});
    // Two columns stand side by side here. A folder in the side list whose centre lies within 6
    // pixels of a table row's is joined with that row into one truth line, because truth() knows
    // nothing of columns.
    all.push_back(
        {"main-window-1280", false, 9, {1280, 800}, [](Scene& s, QWidget* root) {
             auto* layout = new QHBoxLayout(root);
             auto* side = new QVBoxLayout;
             auto* tools = new QHBoxLayout;
             for (int i = 0; i < 3; ++i) tools->addWidget(s.iconButton(i + 1));
             tools->addStretch();
             side->addLayout(tools);
             side->addWidget(s.list({"Inbox (12)", "Drafts", "Sent", "Archive", "Spam", "Trash",
                                     "Newsletters", "Receipts"},
                                    0));
             // The stretch factors 1 and 3 share out the width, about a quarter for the side list
             // and the rest for the table and message.
             layout->addLayout(side, 1);
             auto* main = new QVBoxLayout;
             main->addWidget(
                 s.table({"From", "Subject", "Received"},
                         {{"Grace Hopper", "Compiler meeting moved to Thursday", "10:32"},
                          {"Alan Turing", "Re: Notes on computable numbers", "09:58"},
                          {"Katherine Johnson", "Trajectory figures attached", "Yesterday"},
                          {"Tim Berners-Lee", "Proposal draft, version 3", "Yesterday"},
                          {"Hedy Lamarr", "Frequency hopping patent", "Mon"},
                          {"Linus Torvalds", "Release candidate 7 is out", "Sun"},
                          {"Radia Perlman", "Spanning tree review comments", "Sat"},
                          {"Donald Knuth", "Cheque for the typo you found", "Fri"}}));
             // Repeats a subject from the table. Texts aren't made unique, so the truth holds both
             // places.
             main->addWidget(s.label("Subject: Compiler meeting moved to Thursday"));
             main->addWidget(
                 s.label("The meeting about the new compiler has moved to Thursday at 2 pm."));
             main->addWidget(s.label("Please bring the test results from last week."));
             main->addLayout(row({s.button("Reply"), s.button("Forward"), s.button("Delete")}));
             layout->addLayout(main, 3);
         }});
    all.push_back({"wizard-heading", true, 10, {640, 380}, [](Scene& s, QWidget* root) {
                       auto* layout = new QVBoxLayout(root);
                       auto* heading = s.label("Install Updates");
                       // The label has no parent yet, so its font is the application font that
                       // main() set for this scene. Changing the font after the label was
                       // registered is fine, since its rectangle is read only after layout.
                       QFont big = heading->font();
                       big.setPointSize(20);
                       big.setBold(true);
                       heading->setFont(big);
                       layout->addWidget(heading);
                       layout->addWidget(s.label("4 updates are ready to install (86.2 MB)."));
                       layout->addWidget(s.check("Security update for the kernel", true));
                       layout->addWidget(s.check("Firmware for wireless adapters", true));
                       layout->addWidget(s.check("Office suite 7.5.3", false));
                       layout->addWidget(s.check("Fonts: Noto Emoji", false));
                       layout->addStretch();
                       layout->addLayout(row({s.button("Back"), s.button("Install Now")}));
                   }});
    // Again a side list next to a table, with widths shared 1 to 4, so entries of both may end up
    // in one truth line. The list's selected row 2 is "Documents".
    all.push_back({"file-manager-1024", false, 9, {1024, 700}, [](Scene& s, QWidget* root) {
                       auto* layout = new QHBoxLayout(root);
                       layout->addWidget(
                           s.list({"Home", "Desktop", "Documents", "Downloads", "Music", "Pictures",
                                   "Videos", "Trash", "backup-disk", "Network"},
                                  2),
                           1);
                       auto* main = new QVBoxLayout;
                       auto* path = new QHBoxLayout;
                       path->addWidget(s.iconButton(0, 16));
                       path->addWidget(s.iconButton(1, 16));
                       path->addWidget(s.label("/home/alex/Documents/Projects"));
                       path->addStretch();
                       path->addWidget(s.field("Filter"));
                       main->addLayout(path);
                       main->addWidget(
                           s.table({"Name", "Size", "Modified", "Type"},
                                   {{"Budget 2024.ods", "48 KB", "12 Mar 2024", "Spreadsheet"},
                                    {"cover-letter.odt", "22 KB", "02 Feb 2024", "Document"},
                                    {"diagram.svg", "310 KB", "28 Jan 2024", "Image"},
                                    {"Expenses Q1.csv", "6 KB", "05 Apr 2024", "Text"},
                                    {"garden-plan.pdf", "1.4 MB", "19 Apr 2024", "PDF document"},
                                    {"Interview notes.txt", "3 KB", "22 Apr 2024", "Text"},
                                    {"logo-final.png", "96 KB", "30 Apr 2024", "Image"},
                                    {"minutes-2024-05-02.odt", "18 KB", "02 May 2024", "Document"},
                                    {"Moving checklist.odt", "12 KB", "06 May 2024", "Document"},
                                    {"presentation.odp", "2.7 MB", "09 May 2024", "Presentation"},
                                    {"recipes", "4 items", "11 May 2024", "Folder"},
                                    {"Travel booking.pdf", "220 KB", "14 May 2024", "PDF document"},
                                    {"website-backup.tar.gz", "88 MB", "16 May 2024", "Archive"}}),
                           1);
                       main->addWidget(s.label("13 items selected: 0, free space: 41.7 GB"));
                       layout->addLayout(main, 4);
                   }});
    all.push_back(
        {"article-1280", false, 10, {1280, 800}, [](Scene& s, QWidget* root) {
             auto* layout = new QVBoxLayout(root);
             auto* tools = new QHBoxLayout;
             // Shapes 3 to 5 at size 18.
             for (int i = 0; i < 3; ++i) tools->addWidget(s.iconButton(i + 3, 18));
             tools->addWidget(s.field("https://news.example.org/science/bees"));
             layout->addLayout(tools);
             auto* heading = s.label("How honey bees find their way home");
             QFont big = heading->font();
             big.setPointSize(22);
             big.setBold(true);
             heading->setFont(big);
             layout->addWidget(heading);
             layout->addWidget(s.label("By Maria Lopez, 14 May 2024, 6 min read"));
             // Each printed line of the paragraph is a label of its own, so the line breaks are
             // fixed here and don't depend on word wrapping. The strings are read as Latin-1; a
             // character outside ASCII would need another conversion.
             for (const char* line :
                  {"A honey bee can fly several kilometres from its hive and still return along a",
                   "direct path. For a long time researchers wondered how such a small brain",
                   "keeps track of distance and direction at the same time.",
                   "New experiments show that bees combine the position of the sun with the",
                   "pattern of polarised light in the sky, even when clouds cover most of it.",
                   "They also count landmarks such as trees, hedges and rivers on the way.",
                   "When the scientists moved the hives overnight, the returning foragers first",
                   "flew to the old place and then searched in widening loops until they found",
                   "the new entrance, usually within twenty minutes."})
                 layout->addWidget(s.label(QString::fromLatin1(line)));
             layout->addStretch();
             layout->addLayout(row({s.button("Share"), s.button("Save for later")}));
         }});
    all.push_back({"terminal-dark-mono", true, 10, {900, 520}, [](Scene& s, QWidget* root) {
                       auto* layout = new QVBoxLayout(root);
                       QStringList lines{"alex@desk:~/orchard$ git status",
                                         "On branch main",
                                         "Your branch is up to date with origin/main.",
                                         "Changes not staged for commit:",
                                         "modified: src/trees.cpp",
                                         "modified: README.md",
                                         "alex@desk:~/orchard$ make test",
                                         "Running 42 tests from 7 suites",
                                         "All tests passed (0.84 seconds)",
                                         "alex@desk:~/orchard$ df -h /home",
                                         "Filesystem Size Used Avail Use% Mounted on",
                                         "/dev/sda2 234G 118G 104G 54% /home"};
                       // Each terminal line is a list row. The font is replaced after the rows are
                       // registered, which works because their rectangles are asked for later and
                       // so follow the new row height.
                       auto* view = s.list(lines);
                       QFont mono("DejaVu Sans Mono");
                       mono.setPointSize(10);
                       view->setFont(mono);
                       layout->addWidget(view);
                   }});
    all.push_back(
        {"control-center-1024", false, 9, {1024, 640}, [](Scene& s, QWidget* root) {
             // The grid has fixed rows: 0 for the titles, 1 to 6 for the settings, 7 for the
             // checkboxes, 8 as spacer and 9 for the buttons. All four string lists must have six
             // entries, as one loop index runs through them. The first setting row reads "Display
             // brightness Adaptive Sound output Speakers (built-in)".
             auto* layout = new QGridLayout(root);
             const QStringList left{"Display brightness",  "Night light",
                                    "Screen blank",        "Automatic suspend",
                                    "Power button action", "Show battery percentage"};
             const QStringList leftValues{"Adaptive",  "Sunset to sunrise",
                                          "5 minutes", "When on battery power",
                                          "Suspend",   "On"};
             const QStringList right{"Sound output", "Volume",          "Alert sound",
                                     "Input device", "Keyboard layout", "Region"};
             const QStringList rightValues{"Speakers (built-in)", "75%",          "Drip",
                                           "USB microphone",      "English (US)", "United Kingdom"};
             // The group boxes serve as headings only: each spans two columns of row 0, and the
             // settings below are not their children.
             layout->addWidget(s.group("Power"), 0, 0, 1, 2);
             layout->addWidget(s.group("Sound and input"), 0, 2, 1, 2);
             for (int i = 0; i < left.size(); ++i) {
                 layout->addWidget(s.label(left[i]), i + 1, 0);
                 layout->addWidget(s.combo(leftValues[i]), i + 1, 1);
                 layout->addWidget(s.label(right[i]), i + 1, 2);
                 layout->addWidget(s.combo(rightValues[i]), i + 1, 3);
             }
             layout->addWidget(s.check("Dim screen when inactive", true), 7, 0, 1, 2);
             layout->addWidget(s.check("Over-amplification"), 7, 2, 1, 2);
             // Row 8 holds nothing and takes the spare height, which keeps the settings together
             // and the buttons at the bottom.
             layout->setRowStretch(8, 1);
             layout->addLayout(row({s.button("Restore Defaults"), s.button("Close")}), 9, 0, 1, 4);
         }});
    return all;
}

}  // namespace

// Renders each chosen scene in turn: theme and font, root, build, show, then picture and truth
// from the same layout. It returns 2 without an output folder, 1 as soon as a picture can't be
// saved or a JSON file can't be opened, and 0 otherwise, also when NAME matches no scene and
// nothing is written.
int main(int argc, char** argv) {
    // Comes before the argument count is tested because QApplication takes argc by reference and
    // removes the options Qt itself understands. What remains is the folder and the name.
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fputs("usage: orlo_sample_screens OUTPUT_FOLDER [NAME]\n", stderr);
        return 2;
    }
    // Fusion comes with Qt and draws from the palette, so the scenes don't take on the desktop's
    // native style and the dark colours take effect.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    // Saved after the style is set and before any scene changes the palette. Without it, a light
    // scene that follows a dark one would stay dark.
    const QPalette light = QApplication::palette();
    for (const auto& spec : specs()) {
        if (argc > 2 && QString::fromLocal8Bit(argv[2]) != spec.name) continue;
        // Palette and font have to be in place before build() runs: new widgets start from the
        // application's settings, and some scenes derive a heading font from them.
        QApplication::setPalette(spec.dark ? darkPalette() : light);
        QFont font("DejaVu Sans");
        font.setPointSize(spec.pointSize);
        QApplication::setFont(font);
        // Each scene gets a fresh root that owns its widgets through the parent chain. It is
        // declared before the Scene and thus destroyed after it, so the Scene's pointers stay
        // valid for its whole life.
        auto root = std::make_unique<QWidget>();
        root->setPalette(QApplication::palette());
        root->setFont(font);
        Scene scene(root.get());
        spec.build(scene, root.get());
        root->resize(spec.size);
        // Fixes minimum and maximum together, so that showing the window or laying out its
        // contents doesn't settle on another size than the scene asks for.
        root->setFixedSize(spec.size);
        // The root holds the focus, so no field shows a caret, whose blinking would make
        // the same scene render two ways.
        root->setFocusPolicy(Qt::StrongFocus);
        root->setFocus();
        root->show();
        // Showing a window and laying it out is done through events, and handling some of them
        // posts others, so a single pass might leave work undone. Both the picture and the
        // rectangles rely on the layout having settled.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        // Renders the widget itself rather than copying the screen, so other windows on top don't
        // appear in the picture.
        const QImage shot = root->grab().toImage();
        const QString base = out.filePath(QString::fromLatin1(spec.name));
        if (!shot.save(base + ".png")) {
            std::fprintf(stderr, "cannot write %s.png\n", qPrintable(base));
            return 1;
        }
        QFile truth(base + ".json");
        if (!truth.open(QIODevice::WriteOnly)) return 1;
        // The rectangles are worked out here, with the root still shown and unchanged since the
        // grab. Moving this after a resize or past the root's lifetime would break the match
        // between truth and picture.
        truth.write(QJsonDocument(scene.truth()).toJson());
        std::printf("%s\n", qPrintable(base + ".png"));
    }
    return 0;
}
