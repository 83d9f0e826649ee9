# Writes the effect SDK's resource package into OUT:
#   model/effect_model.cfg
#   ComposeMakeup/<node>/node.cfg   for each composer node
# cmake -DOUT=<folder> -P make_resource.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT OUT)
  message(FATAL_ERROR "OUT is not set")
endif()

set(nodes
  beauty_IOS_lite
  beauty_IOS_lengbai_lite
  beauty_IOS_fenbai_lite
  beauty_IOS_rosy_lite
  whiten_clear_IOS_lite
  sharpen_IOS_lite
  reshape_v8_lite
)

file(REMOVE_RECURSE ${OUT})
file(WRITE ${OUT}/model/effect_model.cfg "model=effect_sdk\nversion=1\n")
foreach(node IN LISTS nodes)
  file(WRITE ${OUT}/ComposeMakeup/${node}/node.cfg "node=${node}\n")
endforeach()
