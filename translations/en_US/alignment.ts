<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>AlignmentPanel</name>
    <message>
        <source>合并模型</source>
        <translation>Merge Models</translation>
    </message>
    <message>
        <source>特征对齐</source>
        <translation>Feature Alignment</translation>
    </message>
    <message>
        <source>标记点对齐</source>
        <translation>Marker Alignment</translation>
    </message>
    <message>
        <source>清空标记点</source>
        <translation>Clear Marker Points</translation>
    </message>
    <message>
        <source>生成模型</source>
        <translation>Generate Model</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>使用说明</source>
        <translation>Instructions</translation>
    </message>
    <message>
        <source>对齐融合</source>
        <translation>Align and Merge</translation>
    </message>
    <message>
        <source>处理中……</source>
        <translation>Processing…</translation>
    </message>
    <message>
        <source>对齐融合已完成</source>
        <translation>Alignment and merge completed</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>对齐失败</source>
        <translation>Alignment Failed</translation>
    </message>
    <message>
        <source>错误提示</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>模型重叠率低于10%</source>
        <translation>The models overlap by less than 10%</translation>
    </message>
    <message>
        <source>请将标记点调整至各模型相对应的位置</source>
        <translation>Move the marker points to corresponding places on each model</translation>
    </message>
    <message>
        <source>标记对齐失败</source>
        <translation>Marker alignment failed</translation>
    </message>
    <message>
        <source>特征对齐失败</source>
        <translation>Feature alignment failed</translation>
    </message>
</context>
</TS>
