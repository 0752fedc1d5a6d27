// The resignation rule applied after each move the engine plays. Main thread.
#include "engine/resign.h"
#include "engine/output.h"
#include "engine/settings.h"
#include "engine/state.h"

int32_t resignCheck(int32_t score) {
  // Widened, so that an extreme resignValue cannot overflow the negation.
  if (resignValue == 0 || static_cast<int64_t>(score) > -static_cast<int64_t>(resignValue)) return 0;
  sendToGui(xboardMode.load() ? "resign" : "I resign. Congratulations!");
  return 1;
}
