<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>ModelInfoTableView</name>
    <message>
        <source>导出模型</source>
        <translation>Export Model</translation>
    </message>
    <message>
        <source>撤销所有编辑</source>
        <translation>Undo All Edits</translation>
    </message>
    <message>
        <source>关键帧编辑</source>
        <translation>Keyframe Editing</translation>
    </message>
    <message>
        <source>继续扫描</source>
        <translation>Continue Scan</translation>
    </message>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>移动到全局标记点库</source>
        <translation>Move to Global Markers</translation>
    </message>
    <message>
        <source>全部模型</source>
        <translation>All Models</translation>
    </message>
    <message>
        <source>点云模型</source>
        <translation>Point Cloud Model</translation>
    </message>
    <message>
        <source>网格模型</source>
        <translation>Mesh Model</translation>
    </message>
    <message>
        <source>贴图模型</source>
        <translation>Textured Model</translation>
    </message>
    <message>
        <source>仅原始模型支持继续扫描，导入的点云、网格、贴图模型均不支持

注意：需连接同一台三维扫描仪且中间未进行设备标定，否则无法进行继续扫描</source>
        <translation>Only models as scanned can be continued; imported point cloud, mesh and textured models cannot.

Note: the same 3D scanner must be connected and must not have been calibrated in between, otherwise the scan cannot be continued.</translation>
    </message>
    <message>
        <source>最多只可选择%1个模型</source>
        <translation>At most %1 models can be selected</translation>
    </message>
    <message>
        <source>点击可对原始点云进行编辑</source>
        <translation>Click to edit the raw point cloud</translation>
    </message>
    <message>
        <source>错误提示</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>名称重复</source>
        <translation>This name already exists</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>扫描仪未连接</source>
        <translation>Scanner Not Connected</translation>
    </message>
    <message>
        <source>请先连接该工程使用的扫描仪，连接后可继续扫描</source>
        <translation>Connect the scanner this project was scanned with first; then the scan can be continued.</translation>
    </message>
</context>
</TS>
