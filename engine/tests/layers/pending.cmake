# The same order with the upward edge declared pending.
set(QOR_LIBRARIES "qor_x")
set(QOR_USES_qor_x "qor_x")
set(QOR_PENDING_qor_x "lib/low -> lib/high;lib/high -> lib/low")
set(QOR_FOLDERS "lib/low;lib/high")
set(QOR_FOLDER_lib_low qor_x)
set(QOR_RANK_lib_low 0)
set(QOR_FOLDER_lib_high qor_x)
set(QOR_RANK_lib_high 1)
