// The game's sound effects, each a short mono wave before normalising.
#pragma once

#include "synth.h"

namespace assetgen {

Wave CursorBlip();    // sentaku1: the menu cursor moves
Wave ConfirmChime();  // koukaon3_2: a menu entry is chosen
Wave CancelTone();    // キャンセル: the options screen is left
Wave Jingle(int n);   // ジングル1 … ジングル4
Wave CannonBoom();    // ドカン: a potato is fired
Wave RailClack();     // トレイン: the cannon rolls along the rail
Wave DrumThump();     // ドン: a low hit
Wave Splash();        // バチャ: a high hit
Wave Whistle();       // ホイッスル: the round is over

}  // namespace assetgen
