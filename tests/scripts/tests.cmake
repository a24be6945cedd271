# The layer check itself: faults planted in a copy of the tree must be named.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME CheckLayers.PlantedFaultsAreNamedByFileAndLine
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_check_layers.py ${PROJECT_SOURCE_DIR})
