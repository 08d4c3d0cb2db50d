<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>NlMainWindow</name>
    <message>
        <source>帧%1</source>
        <translation>Frame %1</translation>
    </message>
    <message>
        <source>选择孔洞</source>
        <translation>Select hole</translation>
    </message>
    <message>
        <source>清除扫描数据</source>
        <translation>Clear scanned data</translation>
    </message>
    <message>
        <source>点击“确定”清除已扫描的数据，清除后不可恢复</source>
        <translation>Click "OK" to clear the scanned data. This cannot be undone.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>删除模型</source>
        <translation>Delete model</translation>
    </message>
    <message>
        <source>该模型参与模型合并，删除数据可能会影响合并模型贴图效果</source>
        <translation>This model is part of a merged model. Deleting data may affect the texture of the merged model.</translation>
    </message>
    <message>
        <source>裁剪</source>
        <translation>Crop</translation>
    </message>
    <message>
        <source>处理中……</source>
        <translation>Processing…</translation>
    </message>
    <message>
        <source>裁剪成功</source>
        <translation>Crop succeeded</translation>
    </message>
    <message>
        <source>裁剪失败</source>
        <translation>Crop failed</translation>
    </message>
    <message>
        <source>局部平滑1</source>
        <translation>Local smoothing</translation>
    </message>
    <message>
        <source>您可以通过拖动屏幕下方的滑动条来调整圆圈的大小。当鼠标悬停在模型上时，点击即可进行局部平滑处理</source>
        <translation>Drag the slider at the bottom of the screen to change the size of the circle. Hover over the model and click to smooth locally.</translation>
    </message>
</context>
</TS>
