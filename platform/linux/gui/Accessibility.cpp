// What a screen reader is told of the layer's own widgets. Qt describes a
// plain QWidget as a filler; a form's window is a frame or a dialog, and an
// image control a graphic (whose text the canvas gives as its name).
#include <QAccessible>
#include <QAccessibleWidget>

#include "platform/linux/gui/Peers.h"

namespace platform {

namespace {

class WindowAccessible final : public QAccessibleWidget {
 public:
  WindowAccessible(QWidget* window, QAccessible::Role role) : QAccessibleWidget(window, role) {}
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.modal = widget()->isModal();
    return state;
  }
};

QAccessibleInterface* Describe(const QString& className, QObject* object) {
  // The folder picker: Qt's own description of a dialog tells no modality.
  if (className == QLatin1String("QDialog"))
    return new WindowAccessible(static_cast<QWidget*>(object), QAccessible::Dialog);
  if (className != QLatin1String("QWidget")) return nullptr;
  if (auto* form = dynamic_cast<FormWindow*>(object))
    return new WindowAccessible(form,
                                form->windowType() == Qt::Dialog ? QAccessible::Dialog : QAccessible::Window);
  if (auto* image = dynamic_cast<ImageWidget*>(object))
    return new QAccessibleWidget(image, QAccessible::Graphic);
  return nullptr;
}

}  // namespace

void DescribeWidgetsToScreenReaders() {
  QAccessible::installFactory(Describe);
}

}  // namespace platform
