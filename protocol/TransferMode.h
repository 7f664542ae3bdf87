// What the loader is doing: nothing, or one kind of transfer.
#pragma once

// MODE_VERIFY is the read-back after a download.
enum TransferMode : int { MODE_IDLE = 0, MODE_DOWNLOAD = 1, MODE_UPLOAD = 2, MODE_VERIFY = 3 };
