// buttonBar: the strip of user buttons above the status bar ("MyButtonBar").
// A sorted drop-down list chooses the category, two arrows shift the row of
// buttons; a click runs the button's script and sends what it produces to
// the host's text receiver (message 11027). A context menu (204) creates,
// edits and deletes categories and buttons. While the program runs the
// list's items own the categories; they come from the host at creation and
// go back to it with storeCategories.
#pragma once
#include <string>
#include <vector>

#include "buttons/ButtonBarHost.h"
#include "ui/window.h"

class buttonBar : public window {
public:
    explicit buttonBar(ButtonBarHost& host);
    ~buttonBar() override;

    void create(HINSTANCE instance, HWND parent) override;
    // Docks at the bottom of r, full width, bar height high.
    void moveTo(const RECT& r) override;
    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    ATOM registerClass() override;
    const WCHAR* className() override;

    // The list's categories, in list order, replace the host's stored ones;
    // the selected one is marked active. Called when the frame is destroyed.
    void storeCategories();

private:
    struct Place {
        RECT rect;
        std::u16string label;
    };

    LRESULT onCreate();
    void onDestroy();
    void onPaint();
    void onMouseMove(POINT p);
    void onMouseLeave();
    void onLeftUp(POINT p);
    void onScroll(int code);
    void onContextMenu(LPARAM lParam);
    void onCommand(UINT id, UINT code);
    LRESULT onAddButton(WPARAM wParam);
    void paintPlace(HDC dc, const Place& place, bool hot);

    void fillList();
    int addToList(ButtonCategory* category);  // the new item's index
    ButtonCategory* currentCategory() const;
    ButtonCategory* categoryAt(int index) const;
    int categoryCount() const;
    void selectCategory(int index);
    void layoutButtons();
    int placeAt(POINT p) const;  // index into places, or -1
    ButtonDef* menuTargetButton() const;
    void runButton(const ButtonDef& button);
    void showFailure(const std::u16string& label, const std::string& error, int line);
    bool ask(const std::u16string& question);

    void newCategory();
    void editCategory();
    void deleteCategory();
    void newButton();
    void editButton();
    void deleteButton();

    ButtonBarHost& host;
    int barHeight = 0;
    int listWidth = 0;
    int arrowsWidth = 0;
    int margin = 0;
    HWND categoryList = nullptr;
    HWND arrows = nullptr;
    HFONT font = nullptr;
    int firstShown = 0;
    std::vector<Place> places;
    int hovered = -1;
    int menuTarget = -1;
    int pressed = 0;
    // The place the left button went down on: a button runs when the
    // button comes up on that same place. Judged by the positions, not the
    // hover state, which a mouse-leave arriving late (after a message box
    // over the bar) can clear between the press and the release.
    int pressedPlace = -1;
    int tracking = 0;
};
