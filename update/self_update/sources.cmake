# Self-update: the launcher replaces its own program when the list names it.
set(SELF_UPDATE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/own_program.cpp)
