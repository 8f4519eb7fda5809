# Preload: the next release's files are staged while the live one is played,
# and moved into place on the day it goes live.
set(PRELOAD_SOURCES paced_callback.cpp release_preload.cpp staging_folder.cpp)
list(TRANSFORM PRELOAD_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
