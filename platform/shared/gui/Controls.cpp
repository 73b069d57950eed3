// The toolkit-free part of the controls: a button's click runs its handler
// on the owning form's edge; a label and an image need nothing beyond what
// the backend's TControl builds.
#include "platform/Forms.h"

namespace platform {

void TButton::Click() {
  Owner().RunHandler(OnClick);
}

TLabel::TLabel(TForm& owner, const TControlDesign& design) : TControl(owner, design) {
  SetCaption(std::string(design.Caption));
}

TImage::TImage(TForm& owner, const TControlDesign& design) : TControl(owner, design) {}

}  // namespace platform
