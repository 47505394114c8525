#pragma once
// A flat button that shows the small drop-down arrow while keeping an ordinary click: the click
// handler runs first (it tells the shared menu what to do) and then drops the menu itself.

#include <QStyleOptionToolButton>
#include <QToolButton>

class TDropDownButton : public QToolButton {
    Q_OBJECT
  public:
    using QToolButton::QToolButton;

  protected:
    void initStyleOption(QStyleOptionToolButton* option) const override {
        QToolButton::initStyleOption(option);
        option->features |= QStyleOptionToolButton::HasMenu;
    }
};
