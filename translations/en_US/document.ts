<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>删除所选择元素</source>
        <translation>Delete Selection</translation>
    </message>
    <message>
        <source>简化</source>
        <translation>Simplify</translation>
    </message>
    <message>
        <source>平滑</source>
        <translation>Smooth</translation>
    </message>
    <message>
        <source>构网</source>
        <translation>Mesh</translation>
    </message>
    <message>
        <source>手动补洞</source>
        <translation>Fill Holes</translation>
    </message>
    <message>
        <source>锐化</source>
        <translation>Sharpen</translation>
    </message>
    <message>
        <source>裁剪</source>
        <translation>Crop</translation>
    </message>
    <message>
        <source>点云融合</source>
        <translation>Fusion</translation>
    </message>
    <message>
        <source>保存编辑</source>
        <translation>Save Edits</translation>
    </message>
    <message>
        <source>正在保存文件，请稍等...</source>
        <translation>Saving the files, please wait...</translation>
    </message>
    <message>
        <source>未选择任何关键帧</source>
        <translation>No key frame selected</translation>
    </message>
    <message>
        <source>无帧数据</source>
        <translation>No frame data</translation>
    </message>
</context>
<context>
    <name>LocalSmoothController</name>
    <message>
        <source>平滑</source>
        <translation>Smooth</translation>
    </message>
</context>
</TS>
