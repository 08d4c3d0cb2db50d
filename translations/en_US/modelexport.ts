<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>ModelExport</name>
    <message>
        <source>导出模型</source>
        <translation>Export Model</translation>
    </message>
    <message>
        <source>处理中……</source>
        <translation>Processing...</translation>
    </message>
    <message>
        <source>空间不足</source>
        <translation>Not Enough Space</translation>
    </message>
    <message>
        <source>当前路径空间不足，请选择其他路径导出</source>
        <translation>Not enough space on this path. Please choose another path for the export</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>保存失败</source>
        <translation>Save Failed</translation>
    </message>
    <message>
        <source>模型保存失败</source>
        <translation>Failed to save the model</translation>
    </message>
    <message>
        <source>已导出到 %1
%2</source>
        <translation>Exported to %1
%2</translation>
    </message>
</context>
</TS>
