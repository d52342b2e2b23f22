// The picker container of the video panel: one thumbnail strip and one
// slider kept in step, and the activation of a thumbnail relayed to the
// owner's window. Workers never touch it: they hand a finished list to
// PostItems, and the interface thread fills the strip.
#pragma once
#include <QWidget>
#include <vector>
#include "WndPicker.h"
#include "WndPickerSlider.h"

class CWndPickerManager : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 404;
    static constexpr int kSliderId = 601;
    static constexpr int kPickerId = 602;

    explicit CWndPickerManager(QWidget* parent = nullptr);

    void AddItem(const PickerItem& item) { picker_.AddItem(item); }
    void RemoveAll() { picker_.RemoveAll(); }
    void Clear();
    void Refresh();
    // Safe from any thread: the items replace the strip's on the interface
    // thread (Clear, AddItem for each, Refresh); dropped if the container is gone.
    static void PostItems(CWndPickerManager* manager, std::vector<PickerItem> items);
    void SetShowSlider(bool show);
    bool GetShowSlider() const { return showSlider_; }
    void SetSliderCursor(unsigned cursorId) { slider_.SetDragCursor(cursorId); }
    void SetNotify(QObject* receiver, unsigned message);
    void SetVertical(bool vertical);
    void SelectItem(int index) { picker_.SelectItem(index); }

    CWndPicker* GetPicker() { return &picker_; }
    CWndPickerSlider* GetSlider() { return &slider_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Layout();
    void OnSliderMoved(int position);
    void OnPickerActivate(int index);

    CWndPicker picker_;
    CWndPickerSlider slider_;
    bool showSlider_ = true;
    bool vertical_ = false;
    QPointer<QObject> notifyWnd_;
    unsigned notifyMsg_ = 0;
};
