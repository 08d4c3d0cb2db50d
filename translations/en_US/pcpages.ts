<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>PointCloudSimplifyPage</name>
    <message>
        <source>点云简化</source>
        <translation>Point Cloud Simplification</translation>
    </message>
    <message>
        <source>点云简化成功</source>
        <translation>Point cloud simplification succeeded</translation>
    </message>
    <message>
        <source>点云简化失败</source>
        <translation>Point cloud simplification failed</translation>
    </message>
    <message>
        <source>简化</source>
        <translation>Simplify</translation>
    </message>
    <message>
        <source>降采样方式</source>
        <translation>Downsampling Method</translation>
    </message>
    <message>
        <source>均匀降采样</source>
        <translation>Uniform downsampling</translation>
    </message>
    <message>
        <source>几何降采样</source>
        <translation>Geometric downsampling</translation>
    </message>
    <message>
        <source>比率</source>
        <translation>Ratio</translation>
    </message>
</context>
<context>
    <name>PointCloudSmoothPage</name>
    <message>
        <source>平滑</source>
        <translation>Smooth</translation>
    </message>
    <message>
        <source>平滑处理成功</source>
        <translation>Smoothing succeeded</translation>
    </message>
    <message>
        <source>平滑处理失败</source>
        <translation>Smoothing failed</translation>
    </message>
    <message>
        <source>平滑半径</source>
        <translation>Smoothing Radius</translation>
    </message>
    <message>
        <source>重复次数</source>
        <translation>Repeat Count</translation>
    </message>
</context>
<context>
    <name>ExportTypeSelectionDialog</name>
    <message>
        <source>请选择导出的文件格式类型</source>
        <translation>Choose the file format for the export</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>格式选择</source>
        <translation>Format Selection</translation>
    </message>
</context>
</TS>
