<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>BatchModelProcessDialog</name>
    <message>
        <source>批量处理</source>
        <translation>Batch Processing</translation>
    </message>
    <message>
        <source>当前处理模型</source>
        <translation>Current model</translation>
    </message>
    <message>
        <source>已完成</source>
        <translation>completed</translation>
    </message>
    <message>
        <source>请等待正在处理的操作结果，结束后弹窗将自动关闭</source>
        <translation>Please wait for the running operation to finish; this dialog then closes by itself</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>导出全部模型</source>
        <translation>Export All Models</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>所有模型已处理完成</source>
        <translation>All models have been processed</translation>
    </message>
    <message>
        <source>有%1项处理失败</source>
        <translation>%1 item(s) failed</translation>
    </message>
    <message>
        <source>处理失败</source>
        <translation>Processing failed</translation>
    </message>
    <message>
        <source>一键处理</source>
        <translation>Quick Edit</translation>
    </message>
    <message>
        <source>点云融合</source>
        <translation>Point Cloud Fusion</translation>
    </message>
    <message>
        <source>构网</source>
        <translation>Meshing</translation>
    </message>
    <message>
        <source>纹理贴图</source>
        <translation>Texture Mapping</translation>
    </message>
    <message>
        <source>贴 图</source>
        <translation>Texture</translation>
    </message>
    <message>
        <source>点距</source>
        <translation>Point pitch</translation>
    </message>
    <message>
        <source>质量</source>
        <translation>Quality</translation>
    </message>
    <message>
        <source>网格边长</source>
        <translation>edge length</translation>
    </message>
    <message>
        <source>点云融合成功</source>
        <translation>Point cloud fusion succeeded</translation>
    </message>
    <message>
        <source>点云融合失败</source>
        <translation>Point cloud fusion failed</translation>
    </message>
    <message>
        <source>构网成功</source>
        <translation>Meshing succeeded</translation>
    </message>
    <message>
        <source>构网失败</source>
        <translation>Meshing failed</translation>
    </message>
    <message>
        <source>贴图生成成功</source>
        <translation>Texture generated</translation>
    </message>
    <message>
        <source>贴图生成失败</source>
        <translation>Texture generation failed</translation>
    </message>
    <message>
        <source>该模型允许处理的点距最小参数为%1</source>
        <translation>The smallest point pitch allowed for this model is %1</translation>
    </message>
    <message>
        <source>该模型允许处理的构网最大参数为%1</source>
        <translation>The largest meshing quality allowed for this model is %1</translation>
    </message>
    <message>
        <source>点云</source>
        <translation>point cloud</translation>
    </message>
    <message>
        <source>网 格</source>
        <translation>mesh</translation>
    </message>
    <message>
        <source>当前导出：%1 %2模型</source>
        <translation>Exporting: %1 %2 model</translation>
    </message>
    <message>
        <source>请选择模型</source>
        <translation>Please select a model</translation>
    </message>
    <message>
        <source>覆盖已有模型</source>
        <translation>Overwrite Existing Models</translation>
    </message>
    <message>
        <source>点击“确定”将覆盖已编辑的所有模型</source>
        <translation>Clicking “OK” overwrites all edited models</translation>
    </message>
    <message>
        <source>导出模型</source>
        <translation>Export Models</translation>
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
        <source>保存失败</source>
        <translation>Save Failed</translation>
    </message>
    <message>
        <source>模型保存失败</source>
        <translation>Failed to save the model</translation>
    </message>
    <message>
        <source>处理中……</source>
        <translation>Processing...</translation>
    </message>
</context>
</TS>
