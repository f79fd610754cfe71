/*
 * Gives each tab bar an accessible interface whose children are one interface per tab, made on
 * first request and registered with Qt, then the bar's own child widgets. A tab interface reads
 * all it reports live from its bar by guarded pointer and index, and reports invalid once the bar
 * is gone or has too few tabs.
 */
#include "ui/tab_bar_access.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QTabBar>

#include <map>

namespace {

// One tab, known by its bar and index. It has no object of its own, as in Qt.
class TTabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  TTabAccessible(QTabBar* bar, int index) : bar_(bar), index_(index) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }
  // The guarded pointer turns null once the bar is destroyed.
  bool isValid() const override { return bar_ && index_ < bar_->count(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return parent() ? parent()->window() : nullptr; }
  QAccessibleInterface* parent() const override {
    return bar_ ? QAccessible::queryAccessibleInterface(bar_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessible::Role role() const override { return QAccessible::PageTab; }

  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    // Starts from the bar's state, then overwrites the flags that belong to a tab.
    s = parent()->state();
    const bool current = index_ == bar_->currentIndex();
    s.focused = current && bar_->hasFocus();  // the one difference from Qt's tabs
    s.selectable = true;
    s.selected = current;
    s.disabled = !bar_->isTabEnabled(index_);
    s.invisible = !bar_->isTabVisible(index_);
    return s;
  }

  QRect rect() const override {
    if (!isValid()) return {};
    const QRect tab = bar_->tabRect(index_);
    // Tab rectangles are in the bar's coordinates; accessibility wants the screen's.
    return QRect(bar_->mapToGlobal(tab.topLeft()), tab.size());
  }

  QString text(QAccessible::Text kind) const override {
    if (!isValid()) return {};
    switch (kind) {
      case QAccessible::Name: {
        QString name = bar_->accessibleTabName(index_);
        if (name.isEmpty()) name = bar_->tabText(index_);
        // e.g. a tab text "&Run" is read as "Run".
        name.remove(QLatin1Char('&'));  // a mnemonic marker, not text
        return name;
      }
      case QAccessible::Description:
        return bar_->tabToolTip(index_);
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    // Pressing a tab makes it current.
    if (isValid() && name == pressAction()) bar_->setCurrentIndex(index_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<QTabBar> bar_;
  int index_;
};

// The bar: its tabs first, then its own child widgets (the scroll buttons).
class TTabBarAccessible : public QAccessibleWidget {
 public:
  explicit TTabBarAccessible(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}

  ~TTabBarAccessible() override {
    // Registered interfaces belong to Qt's registry, so they are deleted through it by id.
    for (const auto& [index, id] : tabs_) QAccessible::deleteAccessibleInterface(id);
  }

  QTabBar* bar() const { return static_cast<QTabBar*>(object()); }

  int childCount() const override { return bar()->count() + QAccessibleWidget::childCount(); }

  QAccessibleInterface* child(int index) const override {
    if (index < 0) return nullptr;
    const int tabs = bar()->count();
    // Indices from the tab count on are the bar's widgets, e.g. with 3 tabs index 4 is widget 1.
    if (index >= tabs) return QAccessibleWidget::child(index - tabs);
    auto found = tabs_.find(index);
    // Created once per index and cached, so repeated queries return the same interface.
    if (found == tabs_.end()) {
      auto* tab = new TTabAccessible(bar(), index);
      found = tabs_.emplace(index, QAccessible::registerAccessibleInterface(tab)).first;
    }
    return QAccessible::accessibleInterface(found->second);
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    // Only tabs already created can match, since others have no interface yet.
    for (const auto& [index, id] : tabs_)
      if (QAccessible::accessibleInterface(id) == child) return index;
    const int widgetIndex = QAccessibleWidget::indexOfChild(child);
    return widgetIndex < 0 ? -1 : bar()->count() + widgetIndex;
  }

  QAccessibleInterface* focusChild() const override {
    // Nothing is focused inside the bar unless the bar holds the focus and a tab is current.
    return bar()->hasFocus() && bar()->currentIndex() >= 0 ? child(bar()->currentIndex())
                                                           : nullptr;
  }

 private:
  mutable std::map<int, QAccessible::Id> tabs_;
};

QAccessibleInterface* TabBarAccessible(const QString&, QObject* object) {
  auto* bar = qobject_cast<QTabBar*>(object);
  // Other objects get no interface from here, leaving them to Qt's other factories.
  return bar ? new TTabBarAccessible(bar) : nullptr;
}

}  // namespace

void InstallTabBarAccessibility() {
  // A function-local static runs its initializer once, however many times or threads call.
  static const bool installed = [] {
    QAccessible::installFactory(TabBarAccessible);
    return true;
  }();
  Q_UNUSED(installed);
}
