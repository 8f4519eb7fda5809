# Resumed downloads: archives kept in partial files, per listed name and MD5.
set(RESUME_SOURCES ${CMAKE_CURRENT_LIST_DIR}/resumed_download.cpp)
